/*
 * Defines every parameter once as a row carrying its identifier, display name, kind, range, step,
 * default, text style, choice names and a fill that turns the tree's raw float into a field of the
 * engine's Params. Rows are written in parts, most tagged with an editor section, then flattened
 * in order into one vector that paramTable builds on first use. Rows with a null fill still exist
 * in the tree, but ParamCache::build leaves them out, so no fill runs for them.
 */
#include "params/ParamTable.h"

#include "dsp/DnaTable.h"

#include <algorithm>
#include <cmath>

namespace drv
{
namespace
{
using Fill = void (*) (Params&, float);

// Truncated like the tree's own choice index.
int32_t index (float raw)
{
    // Truncation toward zero: raw 2.9 gives 2 and raw -0.5 gives 0.
    return static_cast<int32_t> (raw);
}

bool flag (float raw)
{
    // Midpoint threshold: raw 0.4 reads as off and raw 0.6 as on.
    return raw > 0.5f;
}

int32_t phraseBarsFromRaw (float raw)
{
    static constexpr int32_t bars[] { 4, 8, 16 };
    // Clamping keeps any raw value inside the three lengths: raw 5 gives 16 bars and raw -1 gives
    // 4.
    return bars[std::clamp (index (raw), 0, 2)];
}

int32_t loopChannelFromRaw (float raw)
{
    // Round half away from zero, then channels 1 … 4 become indices 0 … 3.
    const auto n = static_cast<int32_t> (std::round (raw));
    // The slingakanal row runs 1 … 4: raw 2.5 rounds to 3 and gives index 2, raw 0 or below gives
    // 0, and raw 7 gives 3.
    return n <= 0 ? 0 : std::min (n, 4) - 1;
}

float outGainFromDb (float db)
{
    // 10^(dB/20): -6 dB gives about 0.501, +6 dB about 1.995, and -100 dB or lower gives exact
    // silence.
    return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f;
}

ParamRow percent (const char* id, const char* name, float end, float defaultValue, Fill fill)
{
    // end may exceed 1 or stop short of it: svang reaches 1.2 and aterkoppling 0.9.
    return { id, name, ParamKind::number, 0.0f, end, 0.0f, defaultValue, ParamText::percent, {}, fill };
}

ParamRow choice (const char* id, const char* name, std::vector<std::string> choices, int defaultIndex, Fill fill)
{
    // The range spans 0 to the last index in steps of 1, so five choices give 0 … 4, and the
    // default index becomes the default value.
    const auto last = static_cast<float> (choices.size() - 1);
    return { id, name, ParamKind::choice, 0.0f, last, 1.0f, static_cast<float> (defaultIndex), ParamText::integer,
             std::move (choices), fill };
}

ParamRow toggle (const char* id, const char* name, bool defaultValue, Fill fill)
{
    // A 0 … 1 range stepped by 1, with the default stored as 0 or 1.
    return { id, name, ParamKind::toggle, 0.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f, ParamText::integer, {}, fill };
}

// The groove table names its own patterns; "EGEN" follows them.
std::vector<std::string> grooveNames()
{
    // Names follow trb::dnaTable order, so choice i selects table entry i and the index one past
    // the last entry is EGEN.
    std::vector<std::string> names;
    for (const auto& entry : trb::dnaTable)
        names.emplace_back (entry.name);
    names.emplace_back ("EGEN");
    return names;
}

std::vector<ParamRow> inSection (const ParamSection& section, std::vector<ParamRow> rows)
{
    // The row stores the section's address; every section passed here is an inline constexpr
    // object with static storage, so the pointer outlives the table.
    for (auto& row : rows)
        row.section = &section;
    return rows;
}

std::vector<ParamRow> buildTable()
{
    // Shared by the fras and overgang choices, both offering 4, 8 or 16 bars.
    const std::vector<std::string> bars { "4 TAKTER", "8 TAKTER", "16 TAKTER" };
    // Part order is table order, which is also the order ParamCache::build walks and fillParams
    // applies the fills.
    const std::vector<std::vector<ParamRow>> parts {
        {
            percent (ids::dravel, "DRAVEL", 1.0f, 0.6f, [] (Params& p, float v) { p.dravel = v; }),
            choice (ids::dna, "Groove-DNA", grooveNames(), 3, [] (Params& p, float v) { p.dna = index (v); }),
        },
        inSection (section::svang,
                   {
                       percent (ids::svang, "Sv\xc3\xa4ng", 1.2f, 0.8f, [] (Params& p, float v) { p.svang = v; }),
                       percent (ids::mangd, "M\xc3\xa4ngd", 1.0f, 0.6f, [] (Params& p, float v) { p.mangd = v; }),
                       percent (ids::stoka, "St\xc3\xb6ka", 1.0f, 0.3f, [] (Params& p, float v) { p.stoka = v; }),
                       percent (ids::kanslighet, "K\xc3\xa4nslighet", 1.0f, 0.6f,
                                [] (Params& p, float v) { p.kanslighet = v; }),
                   }),
        inSection (section::andning,
                   {
                       percent (ids::band, "Band", 1.0f, 0.3f, [] (Params& p, float v) { p.band = v; }),
                       percent (ids::tonhojd, "Tonh\xc3\xb6jd", 1.0f, 0.3f, [] (Params& p, float v) { p.tonhojd = v; }),
                       percent (ids::tid, "Tid", 1.0f, 0.3f, [] (Params& p, float v) { p.tid = v; }),
                       percent (ids::filter, "Filter", 1.0f, 0.25f, [] (Params& p, float v) { p.filter = v; }),
                       choice (ids::fras, "Fras", bars, 1,
                               [] (Params& p, float v) { p.phraseBars = phraseBarsFromRaw (v); }),
                   }),
        inSection (section::kast,
                   {
                       percent (ids::kast, "Kast", 1.0f, 0.35f, [] (Params& p, float v) { p.kast = v; }),
                       choice (ids::kasttid, "Kast-tid", { "1/8 PUNKT", "3/16", "1/4", "3/8", "1/8" }, 0,
                               [] (Params& p, float v) { p.kasttid = index (v); }),
                       percent (ids::aterkoppling, "\xc3\x85terkoppling", 0.9f, 0.55f,
                                [] (Params& p, float v) { p.aterkoppling = v; }),
                       percent (ids::kastmorker, "Kast-m\xc3\xb6rker", 1.0f, 0.5f,
                                [] (Params& p, float v) { p.kastmorker = v; }),
                       toggle (ids::kastKlick, "Kasta KLICK", false, [] (Params& p, float v) { p.kastBox[0] = flag (v); }),
                       toggle (ids::kastTick, "Kasta TICK", false, [] (Params& p, float v) { p.kastBox[1] = flag (v); }),
                       toggle (ids::kastRost, "Kasta R\xc3\x96ST", true, [] (Params& p, float v) { p.kastBox[2] = flag (v); }),
                       toggle (ids::kastTon, "Kasta TON", true, [] (Params& p, float v) { p.kastBox[3] = flag (v); }),
                       toggle (ids::kastBrus, "Kasta BRUS", false, [] (Params& p, float v) { p.kastBox[4] = flag (v); }),
                   }),
        inSection (section::rum,
                   {
                       percent (ids::rum, "Rum", 1.0f, 0.25f, [] (Params& p, float v) { p.rum = v; }),
                       percent (ids::storlek, "Storlek", 1.0f, 0.6f, [] (Params& p, float v) { p.storlek = v; }),
                       percent (ids::rummorker, "Rum-m\xc3\xb6rker", 1.0f, 0.5f, [] (Params& p, float v) { p.rummorker = v; }),
                       choice (ids::ackord, "Ackord", { "MOLL", "MOLL7", "SUS", "KVINT", "OKTAV" }, 1,
                               [] (Params& p, float v) { p.ackord = index (v); }),
                   }),
        {
            // The key sits in the header beside the groove.
            choice (ids::tonart, "Tonart", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 9,
                    [] (Params& p, float v) { p.tonart = index (v); }),
        },
        inSection (section::frost,
                   {
                       toggle (ids::avfrost, "Avfrost", false, [] (Params& p, float v) { p.avfrost = flag (v); }),
                       choice (ids::frostlangd, "Frostl\xc3\xa4ngd", { "1/16", "1/8", "1/4" }, 1,
                               [] (Params& p, float v) { p.frostlangd = index (v); }),
                       percent (ids::isbildning, "Isbildning", 1.0f, 0.15f, [] (Params& p, float v) { p.isbildning = v; }),
                   }),
        inSection (section::slinga,
                   {
                       percent (ids::slinga, "Slinga", 1.0f, 0.5f, [] (Params& p, float v) { p.slinga = v; }),
                       { ids::slingakanal, "Slinga-kanal", ParamKind::number, 1.0f, 4.0f, 1.0f, 1.0f, ParamText::integer, {},
                         [] (Params& p, float v) { p.loopChannel = loopChannelFromRaw (v); } },
                   }),
        {
            percent (ids::mix, "Mix", 1.0f, 1.0f, [] (Params& p, float v) { p.mix = v; }),
            { ids::ut, "Ut", ParamKind::number, -24.0f, 6.0f, 0.1f, 0.0f, ParamText::decibel, {},
              [] (Params& p, float v) { p.outGain = outGainFromDb (v); } },
        },
        inSection (section::guld, { choice (ids::guldmin, "GULD-minuter", { "5 MIN", "10 MIN", "20 MIN" }, 1, nullptr) }),
        inSection (section::matning,
                   {
                       percent (ids::matning, "Matning", 1.0f, 0.0f, nullptr),
                       choice (ids::byte, "Byte", { "16 TAKTER", "32 TAKTER", "64 TAKTER", "AV" }, 1, nullptr),
                       choice (ids::overgang, "\xc3\x96verg\xc3\xa5ng", bars, 1, nullptr),
                       percent (ids::variation, "Variation", 1.0f, 0.35f, nullptr),
                   }),
    };
    // Appending keeps part order and the row order inside each part.
    std::vector<ParamRow> table;
    for (const auto& part : parts)
        table.insert (table.end(), part.begin(), part.end());
    return table;
}
} // namespace

const std::vector<ParamRow>& paramTable()
{
    // A function-local static is initialised once, thread-safely since C++11, and every later call
    // returns the same vector.
    static const std::vector<ParamRow> table = buildTable();
    return table;
}
} // namespace drv
