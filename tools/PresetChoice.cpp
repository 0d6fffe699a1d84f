/*
 * Resolves a preset argument against drv::presets(). find folds the argument with fold and treats
 * an all-digit result as an index. Otherwise it collects presets whose folded name equals it, and
 * failing that those whose folded name starts with it. Exactly one match is returned. Several
 * matches give a message listing them, and none gives a message with the three nearest names by
 * edit distance. fold maps case with the framework's character functions and accented letters with
 * baseLetter.
 */
#include "PresetChoice.h"

#include "params/Presets.h"

#include <algorithm>
#include <vector>

namespace presetchoice
{
namespace
{
// Maps an accented Latin letter of either case to its plain lower-case base (æ and Æ to 'a') and
// returns every other character unchanged.
juce::juce_wchar baseLetter (juce::juce_wchar c)
{
    static const struct
    {
        const char* accented;
        juce::juce_wchar base;
    } groups[] {
        { u8"àáâãäåæÀÁÂÃÄÅÆ", 'a' }, { u8"çÇ", 'c' }, { u8"èéêëÈÉÊË", 'e' }, { u8"ìíîïÌÍÎÏ", 'i' },
        { u8"ñÑ", 'n' }, { u8"òóôõöøÒÓÔÕÖØ", 'o' }, { u8"ùúûüÙÚÛÜ", 'u' }, { u8"ýÿÝ", 'y' },
    };
    for (const auto& g : groups)
        if (juce::String::fromUTF8 (g.accented).containsChar (c))
            return g.base;
    return c;
}

// Edit distance between two folded names, for "nearest".
int distance (const juce::String& a, const juce::String& b)
{
    // Single-row edit distance: after row i, row[j] is the cost of turning the first i characters
    // of a into the first j of b. It starts at j, the cost of j insertions. "kat" against "kart"
    // ends at 1.
    std::vector<int> row (static_cast<size_t> (b.length()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = static_cast<int> (j);
    for (int i = 1; i <= a.length(); ++i)
    {
        // Holds the previous row's value at j-1, the substitution cell, before this row overwrites
        // it.
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.length(); ++j)
        {
            const int above = row[static_cast<size_t> (j)];
            row[static_cast<size_t> (j)] = std::min ({ above + 1, row[static_cast<size_t> (j - 1)] + 1,
                                                       diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    // An empty a gives b's length, and an empty b gives a's length.
    return row.back();
}

// Writes each index as "name" (index), comma-separated; every index must be valid for
// drv::presets().
juce::String listed (const std::vector<int>& indices)
{
    juce::StringArray names;
    for (const int i : indices)
        names.add ("\"" + juce::String::fromUTF8 (drv::presets()[static_cast<size_t> (i)].name.c_str()) + "\" ("
                   + juce::String (i) + ")");
    return names.joinIntoString (", ");
}
} // namespace

juce::String fold (const juce::String& name)
{
    juce::String folded;
    bool space = false;
    // Each run of characters that are neither letters nor digits becomes at most one space, and
    // leading or trailing runs vanish. A space is written only before a following letter and only
    // once text exists, so "  Anga, I  Taket! " gives "anga i taket".
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = baseLetter (juce::CharacterFunctions::toLowerCase (*p));
        if (juce::CharacterFunctions::isLetterOrDigit (c))
        {
            if (space && folded.isNotEmpty())
                folded << ' ';
            folded << juce::String::charToString (c);
            space = false;
        }
        else
            space = true;
    }
    return folded;
}

std::variant<int, juce::String> find (const juce::String& nameOrIndex)
{
    const auto& list = drv::presets();
    const auto wanted = fold (nameOrIndex);
    // Only one- or two-digit strings can be indices, which keeps getIntValue within range; "007"
    // and "48" are refused with the valid range.
    if (wanted.isNotEmpty() && wanted.containsOnly ("0123456789"))
    {
        if (wanted.length() <= 2 && wanted.getIntValue() < drv::numPresets)
            return wanted.getIntValue();
        return "no preset numbered " + nameOrIndex + " (0 to " + juce::String (drv::numPresets - 1)
               + ", see --list-presets)";
    }

    // Exact matches win over prefix matches, so a name equal to the argument is chosen even when
    // it also starts other names. An empty argument can only match exactly.
    std::vector<int> whole, starting;
    for (int i = 0; i < drv::numPresets; ++i)
    {
        const auto name = fold (juce::String::fromUTF8 (list[static_cast<size_t> (i)].name.c_str()));
        if (name == wanted)
            whole.push_back (i);
        else if (wanted.isNotEmpty() && name.startsWith (wanted))
            starting.push_back (i);
    }
    const auto& found = whole.empty() ? starting : whole;
    if (found.size() == 1)
        return found.front();
    if (found.size() > 1)
        return "\"" + nameOrIndex + "\" fits several presets: " + listed (found);

    std::vector<int> nearest (drv::numPresets);
    std::vector<int> apart (drv::numPresets);
    for (int i = 0; i < drv::numPresets; ++i)
    {
        nearest[static_cast<size_t> (i)] = i;
        apart[static_cast<size_t> (i)] = distance (wanted, fold (juce::String::fromUTF8 (list[static_cast<size_t> (i)].name.c_str())));
    }
    // Stable sort, so among equal distances the lower index comes first; resize then keeps the
    // three closest.
    std::stable_sort (nearest.begin(), nearest.end(),
                      [&] (int a, int b) { return apart[static_cast<size_t> (a)] < apart[static_cast<size_t> (b)]; });
    nearest.resize (3);
    return "no preset named \"" + nameOrIndex + "\"; nearest: " + listed (nearest) + " (see --list-presets)";
}
} // namespace presetchoice
