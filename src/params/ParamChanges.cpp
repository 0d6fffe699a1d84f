/*
 * Changes the processor's parameters as host gestures after snapshotting them into a bounded undo
 * history. recordUndo stores a copy of the tree with the preset index and, when readGroove yields
 * one, the custom groove as raw bytes. undo pops the newest snapshot, sets every parameter it
 * lists, restores the preset index and passes the groove, or an empty optional, to restoreGroove.
 */
#include "params/ParamChanges.h"

#include "params/Presets.h"
#include "params/Randomise.h"

#include <cmath>
#include <cstring>

namespace drv
{
ParamChanges::ParamChanges (juce::AudioProcessorValueTreeState& tree, ReadGroove read, RestoreGroove restore)
    : parameters (tree), readGroove (std::move (read)), restoreGroove (std::move (restore))
{
}

void ParamChanges::setByGesture (juce::RangedAudioParameter& param, float normalisedValue)
{
    param.beginChangeGesture();
    param.setValueNotifyingHost (normalisedValue);
    param.endChangeGesture();
}

void ParamChanges::recordUndo()
{
    // The preset index rides along on the copy, so an undo also returns the
    // preset selector to where it was.
    auto copy = parameters.copyState();
    copy.setProperty ("preset", preset.load(), nullptr);
    // The custom groove too: undoing a new "EGEN" brings the old pattern back.
    if (const auto groove = readGroove())
        copy.setProperty ("egen", juce::var (juce::MemoryBlock (&*groove, sizeof (*groove))), nullptr);
    // The vector is a stack whose front is the oldest: the push that takes it past maxUndoSteps
    // erases one snapshot from the front.
    history.push_back (copy);
    if (history.size() > maxUndoSteps)
        history.erase (history.begin());
}

void ParamChanges::applyPreset (int index)
{
    // Returning before recordUndo keeps a bad index from adding a snapshot.
    if (index < 0 || index >= numPresets)
        return;
    recordUndo();

    // Each parameter a preset owns is set once, to its preset value or else
    // its default: no intermediate default ever reaches the audio thread.
    const auto& chosen = presets()[static_cast<size_t> (index)];
    // Parameters kept by presets are skipped, so they hold their values across every preset
    // change.
    for (auto* p : parameters.processor.getParameters())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p); param != nullptr && ! isKeptByPresets (param->paramID.toStdString()))
            setByGesture (*param, presetValue (*param, chosen));
    // The index is stored only after every parameter has been set.
    preset.exchange (index);
}

float ParamChanges::presetValue (const juce::RangedAudioParameter& param, const Preset& chosen)
{
    // The first pair whose identifier matches wins; its plain value is normalised through the
    // parameter's own range.
    for (const auto& pair : chosen.values)
        if (param.paramID == pair.id)
            return param.convertTo0to1 (pair.value);
    return param.getDefaultValue();
}

bool ParamChanges::soundIsPreset (int index) const
{
    if (index < 0 || index >= numPresets)
        return false;
    const auto& chosen = presets()[static_cast<size_t> (index)];
    for (auto* p : parameters.processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr || isKeptByPresets (param->paramID.toStdString()))
            continue;
        // What the parameter holds once given the preset's value: snapped to its steps.
        const auto& range = param->getNormalisableRange();
        const float held = range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (presetValue (*param, chosen))));
        // The tolerance absorbs float error from the round trip between normalised and plain
        // values.
        if (std::abs (param->getValue() - held) > 1.0e-5f)
            return false;
    }
    return true;
}

void ParamChanges::randomise (const juce::String& group)
{
    // An empty result returns before recordUndo, so the history is unchanged.
    const auto values = drv::randomise (group.toStdString(), [] { return juce::Random::getSystemRandom().nextFloat(); });
    if (values.empty())
        return;
    recordUndo();
    // Identifiers the tree does not know are skipped.
    for (const auto& v : values)
        if (auto* param = parameters.getParameter (v.id))
            setByGesture (*param, param->convertTo0to1 (v.value));
}

void ParamChanges::undo()
{
    if (history.empty())
        return;
    // Copied before pop_back, which would otherwise leave a reference to a removed element.
    const auto copy = history.back();
    history.pop_back();

    for (auto* p : parameters.processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;
        // A parameter without a child in the snapshot keeps its current value.
        const auto child = copy.getChildWithProperty ("id", param->paramID);
        if (child.hasProperty ("value"))
            setByGesture (*param, param->convertTo0to1 (static_cast<float> (child.getProperty ("value"))));
    }
    // A snapshot lacking the property restores -1, meaning no preset.
    preset.exchange (static_cast<int> (copy.getProperty ("preset", -1)));

    std::optional<DnaPattern> groove;
    // A missing property or a blob of another size restores an empty optional rather than copying
    // bytes of the wrong length.
    if (const auto* saved = copy.getProperty ("egen").getBinaryData(); saved != nullptr && saved->getSize() == sizeof (DnaPattern))
    {
        groove.emplace();
        std::memcpy (&*groove, saved->getData(), sizeof (DnaPattern));
    }
    restoreGroove (groove);
}
} // namespace drv
