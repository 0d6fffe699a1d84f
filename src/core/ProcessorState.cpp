// The processor's saved state. Save and restore run on the message thread or
// the host's state thread and reach the audio thread only through the
// parameter objects, the feed's hand-over and the groove exchange. Restoring a
// saved state is the host's own change and uses the framework's replaceState,
// with no gestures.

#include "core/PluginProcessor.h"
#include "core/StateBlock.h"
#include "params/Presets.h"

#include <cstring>

void DravelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The attributes go on a copy: the live tree never carries them.
    auto state = parameters.copyState();
    state.setProperty ("preset", changes.presetIndex(), nullptr);
    state.setProperty ("matningsfiler", feed.status().files.joinIntoString ("\n"), nullptr);
    if (const auto groove = customGrooveIfAny())
        state.setProperty ("egen", juce::MemoryBlock (&*groove, sizeof (*groove)).toBase64Encoding(), nullptr);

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
    // A preset block sets what DRAVEL's preset box sets (its values, the
    // defaults for the rest) and leaves what presets keep as it is.
    auto tree = parameters.copyState();
    for (auto child : tree)
    {
        auto* param = parameters.getParameter (child.getProperty ("id").toString());
        if (param == nullptr)
            continue;
        const auto id = param->paramID;
        if (saved->presetOnly && drv::isKeptByPresets (id.toStdString()))
            continue;
        float value = param->convertFrom0to1 (param->getDefaultValue());
        for (const auto& [savedId, savedValue] : saved->values)
            if (savedId == id)
                value = savedValue;
        const auto& range = param->getNormalisableRange();
        if (! (value >= range.start && value <= range.end))
            return false;
        child.setProperty ("value", value, nullptr);
    }

    parameters.replaceState (tree);
    changes.restorePresetIndex (saved->presetIndex);
    if (saved->presetOnly)
        return true;
    feed.restore (saved->feedFiles);
    restoreCustomGroove (saved->customGroove);
    return true;
}

std::optional<drv::DnaPattern> DravelProcessor::customGrooveIfAny() const
{
    const juce::ScopedLock lock (grooveLock);
    if (! hasCustomGroove)
        return std::nullopt;
    return customGroove;
}

bool DravelProcessor::hasUserGroove() const
{
    const juce::ScopedLock lock (grooveLock);
    return hasCustomGroove;
}

drv::DnaPattern DravelProcessor::getCustomGroove() const
{
    const juce::ScopedLock lock (grooveLock);
    return customGroove;
}

void DravelProcessor::restoreCustomGroove (const std::optional<drv::DnaPattern>& groove)
{
    const juce::ScopedLock lock (grooveLock);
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
