#include "params/ParameterLayout.h"

#include "dsp/DnaTable.h"

#include <cmath>

namespace drv
{
juce::String percentText (float value)
{
    // Round away the float noise first so that 0.015 and 0.025 meet their
    // exact halves, then ties go to even: both read "2 %".
    const double scaled = std::round (static_cast<double> (value) * 100.0 * 1.0e6) / 1.0e6;
    return juce::String (static_cast<int> (std::nearbyint (scaled))) + " %";
}

juce::String integerText (float value)
{
    return juce::String (static_cast<int> (std::lround (value)));
}

juce::String decibelText (float value)
{
    return juce::String (value, 1) + " dB";
}

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using TextFn = juce::String (*) (float);

void addFloat (Layout& layout, const char* id, const juce::String& name, float start, float end,
               float interval, float defaultValue, TextFn text)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> { start, end, interval, 1.0f },
        defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [text] (float v, int) { return text (v); })));
}

void addPercent (Layout& layout, const char* id, const juce::String& name, float end, float defaultValue)
{
    addFloat (layout, id, name, 0.0f, end, 0.0f, defaultValue, percentText);
}

void addChoice (Layout& layout, const char* id, const juce::String& name, const juce::StringArray& items, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, items, defaultIndex));
}

void addBool (Layout& layout, const char* id, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
}
// The groove table names its own patterns; "EGEN" follows them.
juce::StringArray grooveNames()
{
    juce::StringArray names;
    for (const auto& entry : trb::dnaTable)
        names.add (entry.name);
    names.add ("EGEN");
    return names;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    Layout l;
    const juce::StringArray bars { "4 TAKTER", "8 TAKTER", "16 TAKTER" };

    addPercent (l, "dravel", "DRAVEL", 1.0f, 0.6f);
    addChoice (l, "dna", "Groove-DNA", grooveNames(), 3);
    addPercent (l, "svang", juce::CharPointer_UTF8 ("Sv\xc3\xa4ng"), 1.2f, 0.8f);
    addPercent (l, "mangd", juce::CharPointer_UTF8 ("M\xc3\xa4ngd"), 1.0f, 0.6f);
    addPercent (l, "stoka", juce::CharPointer_UTF8 ("St\xc3\xb6ka"), 1.0f, 0.3f);
    addPercent (l, "kanslighet", juce::CharPointer_UTF8 ("K\xc3\xa4nslighet"), 1.0f, 0.6f);
    addPercent (l, "band", "Band", 1.0f, 0.3f);
    addPercent (l, "tonhojd", juce::CharPointer_UTF8 ("Tonh\xc3\xb6jd"), 1.0f, 0.3f);
    addPercent (l, "tid", "Tid", 1.0f, 0.3f);
    addPercent (l, "filter", "Filter", 1.0f, 0.25f);
    addChoice (l, "fras", "Fras", bars, 1);
    addPercent (l, "kast", "Kast", 1.0f, 0.35f);
    addChoice (l, "kasttid", "Kast-tid", { "1/8 PUNKT", "3/16", "1/4", "3/8", "1/8" }, 0);
    addPercent (l, "aterkoppling", juce::CharPointer_UTF8 ("\xc3\x85terkoppling"), 0.9f, 0.55f);
    addPercent (l, "kastmorker", juce::CharPointer_UTF8 ("Kast-m\xc3\xb6rker"), 1.0f, 0.5f);
    addBool (l, "kast_klick", "Kasta KLICK", false);
    addBool (l, "kast_tick", "Kasta TICK", false);
    addBool (l, "kast_rost", juce::CharPointer_UTF8 ("Kasta R\xc3\x96ST"), true);
    addBool (l, "kast_ton", "Kasta TON", true);
    addBool (l, "kast_brus", "Kasta BRUS", false);
    addPercent (l, "rum", "Rum", 1.0f, 0.25f);
    addPercent (l, "storlek", "Storlek", 1.0f, 0.6f);
    addPercent (l, "rummorker", juce::CharPointer_UTF8 ("Rum-m\xc3\xb6rker"), 1.0f, 0.5f);
    addChoice (l, "ackord", "Ackord", { "MOLL", "MOLL7", "SUS", "KVINT", "OKTAV" }, 1);
    addChoice (l, "tonart", "Tonart", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 9);
    addBool (l, "avfrost", "Avfrost", false);
    addChoice (l, "frostlangd", juce::CharPointer_UTF8 ("Frostl\xc3\xa4ngd"), { "1/16", "1/8", "1/4" }, 1);
    addPercent (l, "isbildning", "Isbildning", 1.0f, 0.15f);
    addPercent (l, "slinga", "Slinga", 1.0f, 0.5f);
    addFloat (l, "slingakanal", "Slinga-kanal", 1.0f, 4.0f, 1.0f, 1.0f, integerText);
    addPercent (l, "mix", "Mix", 1.0f, 1.0f);
    addFloat (l, "ut", "Ut", -24.0f, 6.0f, 0.1f, 0.0f, decibelText);
    addChoice (l, "guldmin", "GULD-minuter", { "5 MIN", "10 MIN", "20 MIN" }, 1);
    addPercent (l, "matning", "Matning", 1.0f, 0.0f);
    addChoice (l, "byte", "Byte", { "16 TAKTER", "32 TAKTER", "64 TAKTER", "AV" }, 1);
    addChoice (l, "overgang", juce::CharPointer_UTF8 ("\xc3\x96verg\xc3\xa5ng"), bars, 1);
    addPercent (l, "variation", "Variation", 1.0f, 0.35f);
    return l;
}
} // namespace drv
