// The language layer: when English applies, what tr finds, how a built tree is
// translated, and what the settings file decides.

#include "lang/Sprak.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace
{
// Each test starts from a chosen pair of flags and leaves them as it found them.
struct Language : ::testing::Test
{
    // Both flags are read when the fixture is built, before any test body changes them, and the
    // destructor writes them back so the next test starts from the same state.
    bool savedSettled = sprak::laddat(), savedEnglish = sprak::lage();
    ~Language() override
    {
        sprak::laddat() = savedSettled;
        sprak::lage() = savedEnglish;
    }
    // Setting the settled flag as well matters: the test
    // NothingIsTranslatedUntilTheLanguageIsSettled shows that while it is false no text changes,
    // whichever language flag is set.
    static void use (bool english)
    {
        sprak::laddat() = true;
        sprak::lage() = english;
    }
    // A new PropertiesFile is built on each call, so every call reads the settings file as it is
    // on disk, including what bytSprak wrote.
    static juce::PropertiesFile settings() { return juce::PropertiesFile (sprak::installningar()); }
    // An empty value removes the key instead of storing an empty string, so the file then holds no
    // stored choice. The ASSERT only leaves this helper, not the calling test.
    static void store (const juce::String& value)
    {
        auto file = settings();
        if (value.isEmpty())
            file.removeValue ("sprak");
        else
            file.setValue ("sprak", value);
        ASSERT_TRUE (file.save());
    }
};

// The literals in these tests hold non-ASCII letters, so they are read as UTF-8 rather than
// through the plain const char* constructor.
juce::String u (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}
} // namespace

TEST_F (Language, DictionaryHoldsEveryPairOnceAndSwedishLeavesItAlone)
{
    // The dictionary is one flat array of key, value, key, value; an odd length would make the i +
    // 1 reads below run off its end.
    ASSERT_EQ (sprak::kOrdlistaLangd % 2, 0u);
    std::set<std::string> keys;
    // Keys sit at even indices; insert returns false in .second for a key already seen.
    for (std::size_t i = 0; i < sprak::kOrdlistaLangd; i += 2)
        EXPECT_TRUE (keys.insert (sprak::kOrdlista[i]).second) << "twice: " << sprak::kOrdlista[i];
    // The map must hold exactly the distinct keys, so no pair was dropped or merged on the way in.
    EXPECT_EQ (sprak::karta().size(), keys.size());
    EXPECT_GE (keys.size(), 162u + 6u);

    // With English each key must give its paired value; with Swedish each key must come back
    // unchanged.
    for (bool english : { false, true })
    {
        use (english);
        for (std::size_t i = 0; i < sprak::kOrdlistaLangd; i += 2)
            EXPECT_EQ (sprak::tr (sprak::kOrdlista[i]), u (english ? sprak::kOrdlista[i + 1] : sprak::kOrdlista[i]));
    }
}

TEST_F (Language, NothingIsTranslatedUntilTheLanguageIsSettled)
{
    // The file asks for English and the language flag says English, yet nothing changes, so the
    // unsettled flag alone blocks translation. The stored key is removed at the end.
    store ("en");
    sprak::laddat() = false;
    sprak::lage() = true;
    EXPECT_EQ (sprak::tr ("ÅNGRA"), u ("ÅNGRA"));
    juce::TextButton button (u ("ÅNGRA"));
    sprak::oversattAllt (button);
    EXPECT_EQ (button.getButtonText(), u ("ÅNGRA"));
    store ({});
}

TEST_F (Language, TrimmedRetryKeepsTheSurroundingWhitespace)
{
    use (true);
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Surrounding spaces are put back around the translated text, so "Sparad: " gives "Saved: "
    // with its trailing space kept.
    const Case cases[] {
        { "", "" },
        { "Sparad: ", "Saved: " },                          // found after trimming
        { " takter", " bars" },                             // the key's own leading space
        { "  SVÄNG  ", "  GROOVE  " },
        { " ljud  ·  nästa byte om ", " sounds  ·  next change in " },
        { "sväng", "sväng" },                               // keys are case-sensitive
        { "SVÄNG och mer", "SVÄNG och mer" },               // no partial matches
        { "Ingen sådan text", "Ingen sådan text" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sprak::tr (c.in), u (c.out)) << c.in;

    // With Swedish even a padded key comes back untouched, and the empty string stays empty.
    use (false);
    EXPECT_EQ (sprak::tr (""), juce::String());
    EXPECT_EQ (sprak::tr ("  SVÄNG  "), u ("  SVÄNG  "));
}

// The slider sits one level down, inside inner, so only a pass that walks into children reaches
// its tooltip. The children are added hidden, so visibility plays no part.
TEST_F (Language, TranslatesButtonsLabelsBoxesAndTooltipsOfATree)
{
    juce::Component root;
    juce::TextButton button (u ("RENSA"));
    button.setTooltip (u ("Hur ofta mixen byter ljud."));
    juce::Label caption ({}, u ("MAKRO"));
    juce::ComboBox box;
    box.addItem (u ("4 TAKTER"), 1);
    box.addItem (u ("8 TAKTER"), 2);
    box.addItem ("C#", 3);
    // Item 2 is selected quietly; after translation the same id must stay selected and the shown
    // text must be the translated item.
    box.setSelectedId (2, juce::dontSendNotification);
    box.setTextWhenNothingSelected ("PRESET");
    juce::Component inner;
    juce::Slider slider;
    slider.setTooltip (u ("Torr/våt."));
    inner.addChildComponent (slider);
    for (auto* c : std::initializer_list<juce::Component*> { &button, &caption, &box, &inner })
        root.addChildComponent (c);

    // A Swedish pass leaves every text as written.
    use (false);
    sprak::oversattAllt (root);
    EXPECT_EQ (button.getButtonText(), u ("RENSA"));

    use (true);
    sprak::oversattAllt (root);
    EXPECT_EQ (button.getButtonText(), "CLEAR");
    EXPECT_EQ (button.getTooltip(), "How often the mix changes sound.");
    EXPECT_EQ (caption.getText(), "MACRO");
    EXPECT_EQ (box.getItemText (0), "4 BARS");
    EXPECT_EQ (box.getItemText (2), "C#");
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (box.getText(), "8 BARS");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "PRESET");
    EXPECT_EQ (slider.getTooltip(), "Dry/wet.");

    // Translating English again changes nothing.
    sprak::oversattAllt (root);
    // The English texts are not keys, so a second pass finds nothing to change.
    EXPECT_EQ (button.getButtonText(), "CLEAR");
}

// A stored "en" wins even on a Swedish computer; "EN" and "de" are not taken as English; only an
// empty entry falls back to the computer's language.
TEST_F (Language, StoredChoiceOrTheComputersLanguageDecides)
{
    struct Case
    {
        const char* stored;
        bool computerSwedish;
        bool english;
    };
    const Case cases[] {
        { "sv", false, false }, { "en", true, true }, { "EN", false, false }, { "de", false, false },
        { "", false, true },    { "", true, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sprak::engelskaFranLagrat (c.stored, c.computerSwedish), c.english) << "'" << c.stored << "'";

    // Either argument can make the answer Swedish, case is ignored, and letters split across the
    // two arguments do not count.
    EXPECT_TRUE (sprak::svenskaSprak ("en", "sv-SE"));
    EXPECT_FALSE (sprak::svenskaSprak ("nb", "nb-NO"));
    EXPECT_TRUE (sprak::svenskaSprak ("SV_se.UTF-8", ""));
    EXPECT_FALSE (sprak::svenskaSprak ("", ""));
    EXPECT_FALSE (sprak::svenskaSprak ("s", "v"));
}

TEST_F (Language, ComputerLanguageFollowsTheEnvironment)
{
    const char* names[] { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    std::string saved[4];
    // The four variables are saved first and restored at the end, so the process environment is
    // left as the test found it.
    bool had[4];
    for (int i = 0; i < 4; ++i)
    {
        const char* v = std::getenv (names[i]);
        had[i] = v != nullptr;
        saved[i] = had[i] ? v : "";
    }

    struct Case
    {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        bool swedish;
    };
    const Case cases[] {
        { nullptr, nullptr, nullptr, nullptr, false },        // nothing set: answers, English
        { nullptr, nullptr, nullptr, "sv_SE.UTF-8", true },
        { nullptr, "en_US.UTF-8", nullptr, "sv_SE.UTF-8", false }, // LC_ALL overrides LANG
        { nullptr, nullptr, "sv_FI.UTF-8", "en_GB.UTF-8", true },  // LC_MESSAGES overrides LANG
        { "sv:en", nullptr, nullptr, "en_US.UTF-8", true },        // first preferred language
        { "en:sv", nullptr, nullptr, "C", false },                 // only its first entry counts
    };
    for (const auto& c : cases)
    {
        const char* values[] { c.language, c.all, c.messages, c.lang };
        for (int i = 0; i < 4; ++i)
            values[i] != nullptr ? setenv (names[i], values[i], 1) : unsetenv (names[i]);
        EXPECT_EQ (sprak::svenskDator(), c.swedish) << (c.language ? c.language : "-") << " " << (c.all ? c.all : "-")
                                                    << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    }

    for (int i = 0; i < 4; ++i)
        had[i] ? setenv (names[i], saved[i].c_str(), 1) : unsetenv (names[i]);
}

TEST_F (Language, SettlingReadsTheFileAndTwoSwitchesReturnToTheStart)
{
    store ("en");
    // bestamSprak reads the stored choice from the file; each bytSprak flips the language and
    // writes the new choice back as "en" or "sv".
    sprak::bestamSprak();
    EXPECT_TRUE (sprak::engelska());

    store ("sv");
    sprak::bestamSprak();
    EXPECT_FALSE (sprak::engelska());

    sprak::bytSprak();
    EXPECT_TRUE (sprak::engelska());
    EXPECT_EQ (settings().getValue ("sprak"), "en");
    sprak::bytSprak();
    EXPECT_FALSE (sprak::engelska());
    EXPECT_EQ (settings().getValue ("sprak"), "sv");
    const auto file = sprak::installningar().getDefaultFile();
    EXPECT_TRUE (file.getFileName() == "TRAMBORG.settings");
#if JUCE_LINUX
    // Beside the ring file, in the XDG config folder.
    EXPECT_EQ (file.getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Zandrek"));
#endif

    // Before the language is settled a click always chooses English.
    sprak::laddat() = false;
    sprak::lage() = true;
    sprak::bytSprak();
    EXPECT_TRUE (sprak::engelska());
    // The stored choice is removed so later tests see no file setting.
    store ({});
}
