/*
 * Turns each row of the parameter table into a framework parameter and gathers them into the
 * layout the value tree state is built from. makeParameter picks the parameter class from the
 * row's kind and, for numbers, attaches the text function that textFunction chooses. createLayout
 * walks the table in order: it wraps each run of rows sharing a section in one group and adds rows
 * with no section directly.
 */
#include "params/ParameterLayout.h"

#include "params/ParamTable.h"

#include <cmath>

namespace drv
{
juce::String percentText (float value)
{
    // Round away the float noise first so that 0.015 and 0.025 meet their
    // exact halves, then ties go to even: both read "2 %".
    const double scaled = std::round (static_cast<double> (value) * 100.0 * 1.0e6) / 1.0e6;
    // The cleaned value is rounded to a whole number and given a suffix: 0.473 scales to 47.3 and
    // reads "47 %".
    return juce::String (static_cast<int> (std::nearbyint (scaled))) + " %";
}

juce::String integerText (float value)
{
    // std::lround rounds halves away from zero, so 2.5 reads "3" and -2.5 reads "-3", unlike the
    // percent form.
    return juce::String (static_cast<int> (std::lround (value)));
}

juce::String decibelText (float value)
{
    // Always one decimal place: -6.04 reads "-6.0 dB".
    return juce::String (value, 1) + " dB";
}

namespace
{
using TextFn = juce::String (*) (float);

// Any value other than integer or decibel falls through to the percent form, so percent is also
// the fallback.
TextFn textFunction (ParamText text)
{
    switch (text)
    {
        case ParamText::integer: return integerText;
        case ParamText::decibel: return decibelText;
        case ParamText::percent: break;
    }
    return percentText;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParamRow& row)
{
    // Every parameter gets the same version hint, 1.
    const juce::ParameterID id { row.id, 1 };
    const juce::String name = juce::CharPointer_UTF8 (row.name);
    switch (row.kind)
    {
        case ParamKind::choice:
        {
            juce::StringArray items;
            for (const auto& choice : row.choices)
                items.add (juce::CharPointer_UTF8 (choice.c_str()));
            // The float default is truncated to an index, so a default of 2.0 selects the third
            // choice.
            return std::make_unique<juce::AudioParameterChoice> (id, name, items, static_cast<int> (row.defaultValue));
        }
        case ParamKind::toggle:
            // A toggle starts on only when its stored default is above 0.5.
            return std::make_unique<juce::AudioParameterBool> (id, name, row.defaultValue > 0.5f);
        case ParamKind::number: break;
    }
    const auto text = textFunction (row.text);
    // Skew 1 maps the control linearly from start to end. The text lambda ignores the
    // maximum-length argument.
    return std::make_unique<juce::AudioParameterFloat> (
        id, name, juce::NormalisableRange<float> { row.start, row.end, row.interval, 1.0f }, row.defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction ([text] (float v, int) { return text (v); }));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    // Each run of rows of one section becomes a group in place, so the
    // flattened order (the one hosts index and automate by) stays the table's.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    std::unique_ptr<juce::AudioProcessorParameterGroup> group;
    const ParamSection* section = nullptr;
    for (const auto& row : paramTable())
    {
        // Any change of section closes the open group, including a change to no section. Two runs
        // of one section with other rows between them therefore become two groups.
        if (row.section != section && group != nullptr)
            layout.add (std::move (group));
        section = row.section;
        if (section == nullptr)
        {
            layout.add (makeParameter (row));
            continue;
        }
        // Only the first row of a run creates the group, named from that row's section, with "|"
        // as the separator.
        if (group == nullptr)
            group = std::make_unique<juce::AudioProcessorParameterGroup> (
                section->id, juce::CharPointer_UTF8 (section->name), "|");
        group->addChild (makeParameter (row));
    }
    // No later change of section closes the last run, so it is added here.
    if (group != nullptr)
        layout.add (std::move (group));
    return layout;
}
} // namespace drv
