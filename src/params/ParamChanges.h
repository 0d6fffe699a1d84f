#pragma once
// drv::ParamChanges: the changes the product makes to its own parameters:
// presets, randomise and undo.
//
// Message thread only, except presetIndex(), which state saves read from the
// host's thread (an atomic). Every change is one complete gesture per
// parameter (begin, set and notify, end), so hosts record and show it like a
// user's. Each of them first pushes the state before it onto the undo history
// (at most maxUndoSteps, the oldest dropped); undo restores the newest record,
// including the preset index and the custom groove of that moment, which the
// owner reads and restores through the two functions it passes in.

#include "dsp/DnaPattern.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace drv
{
struct Preset;

class ParamChanges
{
public:
    using ReadGroove = std::function<std::optional<DnaPattern>()>;
    using RestoreGroove = std::function<void (const std::optional<DnaPattern>&)>;

    ParamChanges (juce::AudioProcessorValueTreeState& parameters, ReadGroove readGroove, RestoreGroove restoreGroove);

    // Unknown indices and groups do nothing and record nothing.
    void applyPreset (int index);
    void randomise (const juce::String& group);
    void undo();
    // The record a change takes before it changes anything.
    void recordUndo();
    void clearHistory() { history.clear(); }

    // The last preset applied, -1 for none.
    int presetIndex() const { return preset.load(); }
    // Message thread: every parameter the preset sets holds its value.
    bool soundIsPreset (int index) const;
    // A restored state's preset index; records nothing.
    void restorePresetIndex (int index) { preset.exchange (index); }
    std::size_t undoSteps() const { return history.size(); }
    bool canUndo() const { return ! history.empty(); }

    // One complete host-visible change: begin gesture, set and notify, end gesture.
    static void setByGesture (juce::RangedAudioParameter& param, float normalisedValue);
    static constexpr std::size_t maxUndoSteps = 24;

private:
    // The normalised value a preset gives this parameter: its own, or the default.
    static float presetValue (const juce::RangedAudioParameter& param, const Preset& chosen);

    juce::AudioProcessorValueTreeState& parameters;
    ReadGroove readGroove;
    RestoreGroove restoreGroove;
    std::atomic<int32_t> preset { -1 };
    std::vector<juce::ValueTree> history;
};
} // namespace drv
