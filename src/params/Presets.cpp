/*
 * Builds the factory preset list. Each of the six fixed families is expanded into eight variants
 * by seeding an xorshift generator from two rounds of integer hashing, first of the family and
 * then of the variant, and jittering each continuous field around the family's base value.
 * buildPresets runs family by family, so the index is family times eight plus variant. presets()
 * keeps the list in a function-local static, which findPreset and every other caller share.
 */
#include "params/Presets.h"

#include "dsp/StepRandom.h"

#include <algorithm>
#include <cstdint>

namespace drv
{
namespace
{
// One family's base settings in each field's raw unit: dna, kasttid and ackord are choice indices,
// and boxes holds the five throw switches as 0 or 1. variants names the eight presets in variant
// order.
struct Family
{
    const char* name;
    int dna;
    float dravel, svang, mangd, stoka, band, tonhojd, tid, filter, kast, aterkoppling, rum, storlek;
    int kasttid, ackord;
    std::array<int, 5> boxes; // click, tick, voice, tone, noise
    float isbildning;
    std::array<const char*, presetsPerFamily> variants;
};

const std::array<Family, numPresetFamilies> families { {
    { "SNETT", 3, 0.6f, 0.95f, 0.7f, 0.45f, 0.4f, 0.35f, 0.4f, 0.3f, 0.3f, 0.5f, 0.2f, 0.5f, 0, 1, { 0, 0, 1, 1, 0 }, 0.2f,
      { "Svajig Golvbrunn", "Berusad Dravel", "Efter Sju", "Gungande Rör", "Lös Mutter", "Kvart Över Fem",
        "Frankfurtluft", "Mjuk Packning" } },
    { "DUB", 6, 0.8f, 0.6f, 0.4f, 0.2f, 0.35f, 0.3f, 0.2f, 0.4f, 0.55f, 0.72f, 0.55f, 0.8f, 0, 0, { 0, 0, 1, 1, 1 }, 0.1f,
      { "Kondens", "Ånga I Taket", "Kanal Ett", "Rimfrost", "Djupt Vatten", "Ekot Av Ekot", "Kokpunkt", "Grå Dimma" } },
    { "MIKROHUS", 4, 0.55f, 0.75f, 0.65f, 0.5f, 0.25f, 0.2f, 0.25f, 0.2f, 0.25f, 0.45f, 0.15f, 0.4f, 1, 2, { 1, 0, 1, 0, 0 }, 0.25f,
      { "Mikrometer", "Glitterdroppe", "Hackig Kran", "Tunn Spricka", "Fonemfrost", "Klickande Dravel", "Små Steg",
        "Pincett" } },
    { "MINIMAL 2005", 1, 0.5f, 0.7f, 0.55f, 0.3f, 0.2f, 0.15f, 0.2f, 0.35f, 0.3f, 0.5f, 0.2f, 0.5f, 2, 3, { 0, 1, 1, 1, 0 }, 0.3f,
      { "Plastikrör", "Minuspol", "Torr Is", "Klickfilter", "Tunn Tråd", "Skelett", "Klinisk", "Berlin Öst" } },
    { "TRUMBUSS", 2, 0.45f, 0.85f, 0.75f, 0.55f, 0.3f, 0.1f, 0.3f, 0.15f, 0.12f, 0.35f, 0.08f, 0.3f, 4, 0, { 1, 0, 0, 0, 0 }, 0.1f,
      { "Sampler-Lim", "Sväng I Sumpen", "Hats Bakåt", "Kicken Står", "Snubbel", "Bakfylla", "Rytmrör", "Tung Tvåa" } },
    { "HELA LÅTEN", 5, 0.65f, 0.6f, 0.4f, 0.25f, 0.35f, 0.25f, 0.35f, 0.45f, 0.25f, 0.5f, 0.25f, 0.6f, 0, 1, { 0, 0, 1, 1, 0 }, 0.2f,
      { "Andas Ut", "Hela Natten", "Varm Master", "Rundad Kant", "Morgonljus", "Långa Fraser", "Mjuk Landning",
        "Sista Låten" } },
} };

// Mixes the family index into 32 bits with hashL and shift-xor steps. Only unsigned wrap-around
// arithmetic is used, so the result is the same on every machine.
uint32_t familyHash (uint32_t family)
{
    uint32_t a = hashL (family + 0x632be59bu);
    a ^= a >> 16;
    a ^= 0x2f4bd04fu;
    a = hashL (a);
    a ^= a >> 16;
    return a * 0x9e3779b9u;
}

// Combines a family's hash with the variant index. The final "| 1" makes the seed odd and so never
// zero; an xorshift state of zero would stay zero and every draw would then be -1.
uint32_t variantSeed (uint32_t familyHashValue, uint32_t variant)
{
    const uint32_t b = hashL (variant + 0x632be59bu);
    uint32_t s = familyHashValue ^ b ^ (b >> 16);
    s = hashL (s);
    s ^= s >> 16;
    s ^= 0xa511e9b3u;
    s = hashL (s);
    s ^= s >> 16;
    return s | 1u;
}

// Xorshift draws in [-1, 1), all in single precision.
class Draws
{
public:
    explicit Draws (uint32_t seed) : s (seed) {}

    float vary (float base, float spread, float high)
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // The top 24 bits scaled by 2^-24 give u in [0, 1), exact in single precision; doubling
        // and subtracting 1 maps it to [-1, 1). Example: base 0.5, spread 0.1 and u = -0.5 give
        // 0.45, and the result is clamped to [0, high].
        const float u = static_cast<float> (s >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
        return std::clamp (base + u * spread, 0.0f, high);
    }

private:
    uint32_t s;
};

Preset makePreset (int f, int v)
{
    const Family& fam = families[static_cast<size_t> (f)];
    Draws d (variantSeed (familyHash (static_cast<uint32_t> (f)), static_cast<uint32_t> (v)));
    // Variants 3 and 7 move the throw timing one choice along, wrapping within five. Variant 7
    // also moves dna one step, wrapping within seven, so dna 6 becomes 0.
    const bool shiftedThrow = v == 3 || v == 7;

    // The braces fix the draw order: one draw per varied field, first to last.
    Preset p { fam.name, fam.variants[static_cast<size_t> (v)], {} };
    // Fixed fields (dna, kasttid, ackord, tonart and the boxes) take no draw, so inserting or
    // moving a varied field changes every varied value after it in all 48 presets. tonart steps by
    // five per variant mod 12: variants 0, 1 and 2 get keys 9, 2 and 7.
    p.values = {
        { ids::dna, static_cast<float> (v == 7 ? (fam.dna + 1) % 7 : fam.dna) },
        { ids::dravel, d.vary (fam.dravel, 0.08f, 1.0f) },
        { ids::svang, d.vary (fam.svang, 0.1f, 1.2f) },
        { ids::mangd, d.vary (fam.mangd, 0.1f, 1.0f) },
        { ids::stoka, d.vary (fam.stoka, 0.1f, 1.0f) },
        { ids::band, d.vary (fam.band, 0.1f, 1.0f) },
        { ids::tonhojd, d.vary (fam.tonhojd, 0.1f, 1.0f) },
        { ids::tid, d.vary (fam.tid, 0.1f, 1.0f) },
        { ids::filter, d.vary (fam.filter, 0.1f, 1.0f) },
        { ids::kast, d.vary (fam.kast, 0.08f, 1.0f) },
        { ids::aterkoppling, d.vary (fam.aterkoppling, 0.08f, 0.9f) },
        { ids::rum, d.vary (fam.rum, 0.06f, 1.0f) },
        { ids::storlek, d.vary (fam.storlek, 0.1f, 1.0f) },
        { ids::kasttid, static_cast<float> (shiftedThrow ? (fam.kasttid + 1) % 5 : fam.kasttid) },
        { ids::ackord, static_cast<float> (fam.ackord) },
        { ids::tonart, static_cast<float> ((5 * v + 9) % 12) },
        { ids::isbildning, d.vary (fam.isbildning, 0.08f, 1.0f) },
        { ids::kastKlick, static_cast<float> (fam.boxes[0]) },
        { ids::kastTick, static_cast<float> (fam.boxes[1]) },
        { ids::kastRost, static_cast<float> (fam.boxes[2]) },
        { ids::kastTon, static_cast<float> (fam.boxes[3]) },
        { ids::kastBrus, static_cast<float> (fam.boxes[4]) },
    };
    return p;
}

std::vector<Preset> buildPresets()
{
    std::vector<Preset> list;
    // Room for all 48 presets, filled family-major below.
    list.reserve (numPresets);
    for (int f = 0; f < numPresetFamilies; ++f)
        for (int v = 0; v < presetsPerFamily; ++v)
            list.push_back (makePreset (f, v));
    return list;
}
} // namespace

const std::vector<Preset>& presets()
{
    // A function-local static is built exactly once, even by concurrent first callers.
    static const std::vector<Preset> list = buildPresets();
    return list;
}

// A linear search that returns the first exact match; no match, including an empty name, gives -1.
int findPreset (std::string_view name)
{
    const auto& list = presets();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<int> (i);
    return -1;
}

bool isKeptByPresets (std::string_view id)
{
    // An exact comparison against the ten identifiers in presetKeepIds.
    return std::find (presetKeepIds.begin(), presetKeepIds.end(), id) != presetKeepIds.end();
}
} // namespace drv
