// The processor's saved state, presets, randomise and undo. Everything here
// runs on the message thread (or the host's state thread for save and
// restore) and reaches the audio thread only through the parameter objects.
//
// Every parameter change the product makes itself is one complete gesture
// (begin, set and notify, end), so hosts record and display it like a user's.
// Restoring a saved state is the host's own change and uses the framework's
// replaceState, with no gestures.

#include "core/PluginProcessor.h"
#include "core/StateBlock.h"
#include "params/Presets.h"
#include "params/Randomise.h"

#include <cstring>

void DravelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The attributes go on a copy: the live tree never carries them.
    auto state = parameters.copyState();
    state.setProperty ("preset", presetIndex.load(), nullptr);
    {
        const juce::ScopedLock lock (feedLock);
        state.setProperty ("matningsfiler", feedFiles.joinIntoString ("\n"), nullptr);
        if (hasCustomGroove)
            state.setProperty ("egen", juce::MemoryBlock (&customGroove, sizeof (customGroove)).toBase64Encoding(), nullptr);
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void DravelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool DravelProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto saved = drv::readStateBlock (data, sizeInBytes, parameters.state.getType().toString(), drv::numPresets - 1);
    if (! saved)
        return false;

    // Build the whole new tree before touching anything: a value outside its
    // parameter's range refuses the block as a unit. The live tree is the
    // template, so the children keep the framework's order and a restored
    // state saves back to the same bytes.
    auto tree = parameters.copyState();
    for (auto child : tree)
    {
        auto* param = parameters.getParameter (child.getProperty ("id").toString());
        if (param == nullptr)
            continue;
        float value = param->convertFrom0to1 (param->getDefaultValue());
        const auto id = param->paramID;
        for (const auto& [savedId, savedValue] : saved->values)
            if (savedId == id)
                value = savedValue;
        const auto& range = param->getNormalisableRange();
        if (! (value >= range.start && value <= range.end))
            return false;
        child.setProperty ("value", value, nullptr);
    }

    parameters.replaceState (tree);
    presetIndex.exchange (saved->presetIndex);
    restoreFeedFiles (saved->feedFiles);
    restoreCustomGroove (saved->customGroove);
    return true;
}

void DravelProcessor::restoreCustomGroove (const std::optional<drv::DnaPattern>& groove)
{
    const juce::ScopedLock lock (feedLock);
    const drv::DnaPattern pattern = groove.value_or (drv::DnaPattern {});
    const bool changed = hasCustomGroove != groove.has_value()
                      || std::memcmp (&pattern, &customGroove, sizeof (pattern)) != 0;
    customGroove = pattern;
    hasCustomGroove = groove.has_value();
    // A state without a groove clears the engine's slot too, so "EGEN" never
    // plays a groove the restored state does not have.
    if (changed)
        engine.publishCustomGroove (customGroove);
}

void DravelProcessor::setParameterByGesture (juce::RangedAudioParameter& param, float normalisedValue)
{
    param.beginChangeGesture();
    param.setValueNotifyingHost (normalisedValue);
    param.endChangeGesture();
}

void DravelProcessor::recordUndo()
{
    // The preset index rides along on the copy, so an undo also returns the
    // preset selector to where it was.
    auto copy = parameters.copyState();
    copy.setProperty ("preset", presetIndex.load(), nullptr);
    // The custom groove too: undoing a new "EGEN" brings the old pattern back.
    {
        const juce::ScopedLock lock (feedLock);
        if (hasCustomGroove)
            copy.setProperty ("egen", juce::var (juce::MemoryBlock (&customGroove, sizeof (customGroove))), nullptr);
    }
    undoHistory.push_back (copy);
    if (undoHistory.size() > maxUndoSteps)
        undoHistory.erase (undoHistory.begin());
}

void DravelProcessor::applyPreset (int index)
{
    if (index < 0 || index >= drv::numPresets)
        return;
    recordUndo();

    // Each parameter a preset owns is set once, to its preset value or else
    // its default: no intermediate default ever reaches the audio thread.
    const auto& preset = drv::presets()[static_cast<size_t> (index)];
    for (auto* p : getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr || drv::isKeptByPresets (param->paramID.toStdString()))
            continue;
        float normalised = param->getDefaultValue();
        for (const auto& pair : preset.values)
            if (param->paramID == pair.id)
                normalised = param->convertTo0to1 (pair.value);
        setParameterByGesture (*param, normalised);
    }
    presetIndex.exchange (index);
}

void DravelProcessor::slumpa (const juce::String& group)
{
    const auto values = drv::randomise (group.toStdString(), [] { return juce::Random::getSystemRandom().nextFloat(); });
    if (values.empty())
        return;
    recordUndo();
    for (const auto& v : values)
        if (auto* param = parameters.getParameter (v.id))
            setParameterByGesture (*param, param->convertTo0to1 (v.value));
}

void DravelProcessor::angra()
{
    if (undoHistory.empty())
        return;
    const auto copy = undoHistory.back();
    undoHistory.pop_back();

    for (auto* p : getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;
        const auto child = copy.getChildWithProperty ("id", param->paramID);
        if (child.hasProperty ("value"))
            setParameterByGesture (*param, param->convertTo0to1 (static_cast<float> (child.getProperty ("value"))));
    }
    presetIndex.exchange (static_cast<int> (copy.getProperty ("preset", -1)));

    std::optional<drv::DnaPattern> groove;
    if (const auto* saved = copy.getProperty ("egen").getBinaryData(); saved != nullptr && saved->getSize() == sizeof (drv::DnaPattern))
    {
        groove.emplace();
        std::memcpy (&*groove, saved->getData(), sizeof (drv::DnaPattern));
    }
    restoreCustomGroove (groove);
}
