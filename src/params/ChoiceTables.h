#pragma once
// The small tables that give choice indices their musical meaning. Every
// lookup clamps its index to the table, so a stray automation value can never
// read outside it.

namespace drv
{
int frasBars (int index);          // phrase length in bars: 4, 8, 16
double kastBeats (int index);      // left throw delay in beats
double kastBeatsR (int index);     // right throw delay in beats, before the fixed 11 ms offset
int guldMinutes (int index);       // recorder length in minutes: 5, 10, 20
const char* kastBoxId (int box);   // parameter identifier of throw box 0 … 4

constexpr int numKastBoxes = 5;
} // namespace drv
