#pragma once
// The command-line tools' options: each tool lists its options as the rows of
// one table (name, argument, help text, what it sets), so --help prints
// exactly what is parsed, an unknown option is refused, and a new option is
// one new row.

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace commandline
{
// What a row does with its argument (empty for a switch): nothing, or a
// reason it cannot be used, which the parser puts after the option's name.
template <typename Options>
using Apply = std::function<std::optional<juce::String> (Options&, const juce::String& value)>;

template <typename Options>
struct Row
{
    const char* name;
    const char* argument; // empty for a switch
    const char* help;
    Apply<Options> apply;
};

template <typename Options>
using Table = std::vector<Row<Options>>;

// A number written in plain decimal (no words, no hex), finite.
inline std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789+-.eE"))
        return std::nullopt;
    const double v = trimmed.getDoubleValue();
    if (! std::isfinite (v))
        return std::nullopt;
    return v;
}

template <typename Options, typename Number>
Apply<Options> number (Number Options::*field, double lo, double hi, bool whole = false)
{
    return [=] (Options& o, const juce::String& text) -> std::optional<juce::String> {
        const auto v = parseNumber (text);
        if (! v || *v < lo || *v > hi || (whole && std::floor (*v) != *v))
            return juce::String ("needs ") + (whole ? "a whole number" : "a number") + " from " + juce::String (lo)
                   + " to " + juce::String (hi);
        o.*field = static_cast<Number> (*v);
        return std::nullopt;
    };
}

template <typename Options>
Apply<Options> text (juce::String Options::*field)
{
    return [=] (Options& o, const juce::String& value) -> std::optional<juce::String> {
        o.*field = value;
        return std::nullopt;
    };
}

template <typename Options>
Apply<Options> flag (bool Options::*field, bool value)
{
    return [=] (Options& o, const juce::String&) -> std::optional<juce::String> {
        o.*field = value;
        return std::nullopt;
    };
}

// Applies every option of args in order; the other arguments (and negative
// numbers) go to `positional`.
template <typename Options>
std::optional<juce::String> parse (const Table<Options>& table, const juce::StringArray& args, Options& o,
                                   juce::StringArray& positional)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const Row<Options>* row = nullptr;
        for (const auto& r : table)
            if (a == r.name)
                row = &r;
        if (row == nullptr)
        {
            if (a.startsWith ("-") && a.length() > 1 && ! parseNumber (a))
                return "unknown option " + a + " (see --help)";
            positional.add (a);
            continue;
        }
        juce::String value;
        if (juce::String (row->argument).isNotEmpty())
        {
            if (i + 1 >= args.size())
                return a + " needs " + row->argument;
            value = args[++i];
        }
        if (auto bad = row->apply (o, value))
            return a + " " + *bad;
    }
    return std::nullopt;
}

// The program's arguments, read as UTF-8.
inline juce::StringArray arguments (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return args;
}

// --help's text: the usage lines, then one line per row (the option with its
// argument, then its help).
template <typename Options>
juce::String help (const char* usage, const Table<Options>& table)
{
    juce::String text = juce::String::fromUTF8 (usage) + "\noptions:\n";
    for (const auto& row : table)
    {
        const auto head = juce::String (row.name) + (juce::String (row.argument).isEmpty() ? "" : " " + juce::String (row.argument));
        text << "  " << head.paddedRight (' ', 30) << row.help << "\n";
    }
    return text;
}
} // namespace commandline
