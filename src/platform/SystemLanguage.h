#pragma once
// The computer's language, as the operating system reports it. Everything
// system-specific about finding it lives in SystemLanguage.cpp.

#include <juce_core/juce_core.h>

namespace platform
{
struct SystemLanguage
{
    juce::String locale;         // language of the current locale, e.g. "sv_SE.UTF-8"; may be empty
    juce::String firstPreferred; // first of the user's preferred languages, e.g. "sv"; may be empty
};

// Never fails: what the system does not say stays empty.
SystemLanguage systemLanguage();
} // namespace platform
