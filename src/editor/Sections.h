#pragma once
// The titles of the panel's sections, spelt once: the cards and the macro
// meter's bars name the same sections. Swedish, UTF-8; translated when drawn.

namespace sections
{
inline constexpr const char* svang = "SVÄNG";
inline constexpr const char* andning = "ANDNING";
inline constexpr const char* kast = "KAST";
inline constexpr const char* rum = "RUM";
inline constexpr const char* avfrost = "AVFROST";
inline constexpr const char* slinga = "SLINGA";
inline constexpr const char* matning = "MATNING";

// The macro meter's bars, in bar order.
inline constexpr const char* meter[] { svang, andning, kast, rum, slinga };
} // namespace sections
