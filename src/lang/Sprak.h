#pragma once
// sprak: the editor's two languages. Every text is written in Swedish; when
// the user has English, tr() looks it up in a fixed dictionary and
// oversattAllt() translates the texts already set on a built component tree.
//
// Only the editor translates: until the first editor settles the language,
// everything behaves as Swedish, so the processor and every host-visible
// parameter name stay Swedish whatever the user chose.
//
// Threads: message thread only. The flags and the dictionary are
// process-wide and unlocked; only their first-use initialisation is
// thread-safe.

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <string>
#include <unordered_map>

namespace sprak
{
// The dictionary as (Swedish key, English value) pairs, UTF-8.
extern const char* const kOrdlista[];
extern const std::size_t kOrdlistaLangd; // number of pointers, twice the pairs

// The Swedish key → English value map, built from kOrdlista on first use;
// the first occurrence of a key wins.
const std::unordered_map<std::string, const char*>& karta();

// The language has been settled (the first editor did it).
bool& laddat();
// English is chosen; first initialised from the computer's language.
bool& lage();
// What texts are shown in: English exactly when both flags are set.
bool engelska();

// True when the computer is set to Swedish: the locale's language, or else
// the first preferred language, begins with "sv".
bool svenskDator();
bool svenskaSprak (const juce::String& localeLanguage, const juce::String& firstPreferred);

// "TRAMBORG.settings", shared by every product of the family; key "sprak".
juce::PropertiesFile::Options installningar();
// English from a stored "sprak" value: exactly "en" is English, any other
// non-empty value Swedish, and nothing stored leaves it to the computer.
bool engelskaFranLagrat (const juce::String& stored, bool computerIsSwedish);
// Each new editor settles the language from the settings file.
void bestamSprak();
// The language button's click: the other language, settled and stored.
void bytSprak();

// The English text of s when English is shown and s is in the dictionary
// (also with surrounding whitespace, which is kept); otherwise s itself.
juce::String tr (const juce::String& s);
// A Swedish literal, written in UTF-8.
juce::String tr (const char* utf8);
// A UTF-8 literal as it stands, untranslated.
inline juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Translates in place the texts of c and of all its descendants: button
// texts, label texts, combo-box items and tooltips.
void oversattAllt (juce::Component& c);

// The small "SV | EN" button. Its owner sets colours, tooltip, cursor, click
// handler and bounds.
class Knapp : public juce::Button
{
public:
    Knapp();

    juce::Colour aktiv { 0xFF6FD3E8 };
    juce::Colour inaktiv { 0xFF8B8E91 };
    juce::Colour kant { 0xFF34383B };

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};
} // namespace sprak
