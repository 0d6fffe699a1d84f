/*
 * Settles and applies the editor's language. engelska() is true only when both process-wide flags
 * are set: laddat says the language is settled, lage says English. bestamSprak sets them from the
 * stored "sprak" value, or from the computer's language when nothing is stored, and bytSprak flips
 * them and stores the choice. tr() looks texts up in karta(), built once from kOrdlista, and
 * oversattAllt runs tr() over a whole component tree. Knapp draws the SV | EN switch with the
 * shown language lit.
 */
#include "lang/Sprak.h"

#include "platform/SystemLanguage.h"

namespace sprak
{
const std::unordered_map<std::string, const char*>& karta()
{
    static const auto k = [] {
        std::unordered_map<std::string, const char*> map;
        // The map gets one entry per pair, half the pointer count.
        map.reserve (kOrdlistaLangd / 2);
        // Stopping at i + 1 < length skips a trailing key that has no value.
        for (std::size_t i = 0; i + 1 < kOrdlistaLangd; i += 2)
            map.emplace (kOrdlista[i], kOrdlista[i + 1]); // keeps the first of a key
        return map;
    }();
    return k;
}

bool& laddat()
{
    static bool l = false;
    return l;
}

bool& lage()
{
    // lage starts from the computer's language, but engelska() stays false until laddat is also
    // set.
    static bool en = ! svenskDator();
    return en;
}

bool engelska()
{
    return laddat() && lage();
}

bool svenskaSprak (const juce::String& localeLanguage, const juce::String& firstPreferred)
{
    // Only the first two characters count, case-insensitively, so "sv", "SV-SE" and "sv_FI" all
    // match.
    const auto swedish = [] (const juce::String& code) { return code.substring (0, 2).equalsIgnoreCase ("sv"); };
    return swedish (localeLanguage) || swedish (firstPreferred);
}

bool svenskDator()
{
    const auto language = platform::systemLanguage();
    return svenskaSprak (language.locale, language.firstPreferred);
}

juce::PropertiesFile::Options installningar()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "TRAMBORG";
    o.filenameSuffix = ".settings";
    o.folderName = "Zandrek";
#if JUCE_LINUX || JUCE_BSD
    // The framework's own choice on Linux is a visible ~/Zandrek; keep the file
    // beside the ring file in the XDG config folder instead.
    o.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                       .getChildFile ("Zandrek")
                       .getFullPathName();
#endif
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    // A change is saved three seconds later unless saved sooner; bytSprak saves at once.
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

bool engelskaFranLagrat (const juce::String& stored, bool computerIsSwedish)
{
    if (stored.isNotEmpty())
        return stored == "en";
    return ! computerIsSwedish;
}

void bestamSprak()
{
    // The settings are only read here, so the const object never writes.
    const juce::PropertiesFile settings (installningar());
    const auto stored = settings.getValue ("sprak", {});
    // The computer is asked only when nothing is stored, since a stored value decides on its own.
    lage() = engelskaFranLagrat (stored, stored.isEmpty() && svenskDator());
    laddat() = true;
}

void bytSprak()
{
    // Before any editor settled the language engelska() is false, so the first click chooses
    // English.
    const bool english = ! engelska();
    lage() = english;
    laddat() = true;

    juce::PropertiesFile settings (installningar());
    const juce::String code = english ? "en" : "sv";
    // The file is written only when the stored code differs.
    if (settings.getValue ("sprak") != code)
    {
        settings.setValue ("sprak", code);
        settings.saveIfNeeded(); // a failed save is not reported; the choice holds until exit
    }
}

juce::String tr (const juce::String& s)
{
    // In Swedish, and for empty text, the string comes back untouched without a lookup.
    if (! engelska() || s.isEmpty())
        return s;

    const auto& map = karta();
    if (const auto found = map.find (s.toStdString()); found != map.end())
        return juce::String::fromUTF8 (found->second);

    // The trimmed text gets a second lookup: "  X\n", with X a key, becomes "  " + English + "\n".
    // indexOf finds t where the trimmed part begins.
    const auto t = s.trim();
    if (t.isNotEmpty() && t != s)
        if (const auto found = map.find (t.toStdString()); found != map.end())
        {
            const int i = s.indexOf (t);
            return s.substring (0, i) + juce::String::fromUTF8 (found->second) + s.substring (i + t.length());
        }
    return s;
}

juce::String tr (const char* utf8)
{
    return tr (juce::String::fromUTF8 (utf8));
}

void oversattAllt (juce::Component& c)
{
    if (! engelska())
        return;

    if (auto* button = dynamic_cast<juce::Button*> (&c))
    {
        const auto translated = tr (button->getButtonText());
        // The button is left alone when tr found nothing.
        if (translated != button->getButtonText())
            button->setButtonText (translated);
    }
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        label->setText (tr (label->getText()), juce::dontSendNotification);
    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
    {
        for (int i = 0; i < box->getNumItems(); ++i)
            box->changeItemText (box->getItemId (i), tr (box->getItemText (i)));
        box->setTextWhenNothingSelected (tr (box->getTextWhenNothingSelected()));
        box->setTextWhenNoChoicesAvailable (tr (box->getTextWhenNoChoicesAvailable()));
        // The shown text is set without a notification, so onChange does not fire.
        box->setText (tr (box->getText()), juce::dontSendNotification);
    }
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c))
        client->setTooltip (tr (client->getTooltip()));

    // All descendants are translated, however deep.
    for (auto* child : c.getChildren())
        oversattAllt (*child);
}

Knapp::Knapp() : juce::Button ("SV | EN") {}

void Knapp::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Insetting half a pixel centres the 1-pixel stroke on pixels, and jmax keeps a zero-size
    // button from giving a negative rectangle.
    const juce::Rectangle<float> r { 0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) };

    g.setColour (highlighted ? aktiv.withAlpha ((juce::uint8) 0xB2) : kant);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    // The font is 72 % of the height, capped at 11.
    g.setFont (juce::Font (juce::jmin (0.72f * (h - 1.0f), 11.0f), juce::Font::bold));
    const bool english = engelska();
    // The left half shows SV and the right half, from the centre, EN; the shown language gets the
    // active colour.
    const auto halves = r.withWidth (r.getWidth() / 2.0f);
    g.setColour (english ? inaktiv : aktiv);
    g.drawText ("SV", halves, juce::Justification::centred, false);
    g.setColour (english ? aktiv : inaktiv);
    g.drawText ("EN", halves.withX (r.getCentreX()), juce::Justification::centred, false);
}
} // namespace sprak
