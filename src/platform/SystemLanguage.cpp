#include "platform/SystemLanguage.h"

#include <cstdlib>

namespace platform
{
namespace
{
juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}
} // namespace

SystemLanguage systemLanguage()
{
    SystemLanguage result;
   #if JUCE_MAC || JUCE_WINDOWS
    result.locale = juce::SystemStats::getUserLanguage();
    result.firstPreferred = juce::SystemStats::getDisplayLanguage();
   #else
    // POSIX precedence for the locale's messages category: LC_ALL overrides
    // LC_MESSAGES, which overrides LANG. LANGUAGE is the user's list of
    // preferred languages, separated by colons.
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        result.locale = environment (name);
        if (result.locale.isNotEmpty())
            break;
    }
    result.firstPreferred = environment ("LANGUAGE").upToFirstOccurrenceOf (":", false, false);
   #endif
    return result;
}
} // namespace platform
