#pragma once
// The editor's named colours (ARGB).

#include <juce_graphics/juce_graphics.h>

namespace ArmColours
{
inline const juce::Colour ground { 0xFF101315 };
inline const juce::Colour panel { 0xFF171C1F };
inline const juce::Colour raised { 0xFF1F2629 };
inline const juce::Colour line { 0xFF283035 };
inline const juce::Colour line2 { 0xFF333D43 };
inline const juce::Colour text { 0xFFD9DCD8 };
inline const juce::Colour muted { 0xFF8A959A };
inline const juce::Colour sodium { 0xFF6FD3E8 }; // the accent
inline const juce::Colour sodiumDk { 0xFF3D9FB4 };
inline const juce::Colour cold { 0xFFE07A3C };
inline const juce::Colour coldDk { 0xFFA9552A };
inline const juce::Colour concrete { 0xFFE8F6FA };
inline const juce::Colour steel { 0xFF9AA6AD };

// The six family colours, i = 0 … 5.
inline juce::Colour box (int i)
{
    static const juce::uint32 colours[] { 0xFFE07A3C, 0xFFE8C25A, 0xFFD77FA1, 0xFF7FA6C4, 0xFF8FB59A, 0xFFB0A4D6 };
    return juce::Colour (colours[juce::jlimit (0, 5, i)]);
}
} // namespace ArmColours

// The five sound classes (click, tick, voice, tone, noise): the throw boxes and
// the dial's hit dots share these colours.
inline juce::Colour boxColour (int i)
{
    static const juce::uint32 colours[] { 0xFFE07A3C, 0xFFE8C25A, 0xFFD77FA1, 0xFF6FD3E8, 0xFF8FB59A };
    return juce::Colour (colours[juce::jlimit (0, 4, i)]);
}
