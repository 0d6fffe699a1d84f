/*
 * Builds a fixed corpus of rhythmic loops, each a recipe of tempo, swing, timing spread and
 * tracks, where a track pairs a Sound with a Role and a step pattern string. The Sound comes from
 * a SoundFont program, a sampled file or synthesized speech. Small builders fill in the Sound, and
 * recipe, choked and rolls fill in LoopRecipe and Track, so each table row stays one track.
 * splitLoops renders both tables once, passing each half's list to prerender and then each recipe
 * to mixLoop, tags every result with its half and two flags, and keeps the list in a static for
 * the rest of the program; halfName gives each half's label.
 */
#include "dsp/SplitCorpus.h"

namespace corpus
{
namespace
{
// Absolute install paths, so the corpus only renders where these files exist at exactly these
// locations. The halves use disjoint fonts: development draws on the first two, held-out on the
// last three.
const char* const fluidMono = "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3";
const char* const csoundBank = "/usr/share/sounds/sf2/sf_GMbank.sf2";
const char* const museScore = "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3";
const char* const blackPearl = "/usr/share/sounds/sf2/Black_Pearl_4_LV2.sf2";
const char* const redZeppelin = "/usr/share/sounds/sf2/Red_Zeppelin_4_LV2.sf2";

// General MIDI kits (bank 128) and the kit numbers the fonts share.
constexpr int standard = 0, room = 8, power = 16, electronic = 24, tr808 = 25, jazz = 32, brush = 40;

// Builds a bank-128 sound for a General MIDI kit number and drum note. The fixed 100 and 1.0 fill
// the same slots that played() fills with 100 and its seconds argument. The kit flag keeps Sound's
// default, so only the bank marks it as a kit.
Sound kit (const char* font, int program, int note)
{
    // Positional aggregate initialization, so this depends on the member order of Sound; the
    // trailing {} value-initializes the sixth member, and font is set afterwards.
    Sound s { 128, program, note, 100, 1.0, {} };
    s.font = font;
    return s;
}

// The avldrums fonts hold one kit each, on bank 0.
Sound acoustic (const char* font, int note)
{
    // Bank 0 and program 0 would not mark a kit by themselves, so the kit flag is set explicitly
    // below.
    Sound s { 0, 0, note, 100, 1.0, {} };
    s.font = font;
    s.kit = true;
    return s;
}

// An instrument of the acoustic kit from the hydrogen-drumkits package,
// sampled in five velocity layers, a mic pair in stereo.
Sound forzee (const char* instrument)
{
    // Starts from Sound's defaults: no font is set, so only the sample path and the kit flag tell
    // this sound apart.
    Sound s;
    // Plain concatenation with no separator added, e.g. forzee ("Kick") gives the directory path
    // ending in "ForzeeStereo/Kick".
    s.sample = std::string ("/usr/share/hydrogen/data/drumkits/ForzeeStereo/") + instrument;
    s.kit = true;
    return s;
}

// A melodic or bass note from a bank-0 program, held for `seconds`, which goes into the slot that
// kit() fills with 1.0; the kit flag is left at its default.
Sound played (const char* font, int program, int note, double seconds)
{
    Sound s { 0, program, note, 100, seconds, {} };
    s.font = font;
    return s;
}

// A syllable from espeak-ng in `voice`, drawn out as sung when slow.
Sound sung (const char* voice, const char* syllable, int pitch, int wordsPerMinute)
{
    // Default-constructed like forzee(), with no font or sample, so the four speech fields are the
    // only source of sound. The recipes use pitches from 25 to 75 and 80 or 150 words per minute.
    Sound s;
    s.speech = syllable;
    s.voice = voice;
    s.pitch = pitch;
    s.wordsPerMinute = wordsPerMinute;
    return s;
}

// Short aliases so each Track row reads as sound, role, pattern without repeating the Role::
// prefix.
const auto kick = Role::kick;
const auto voice = Role::voice;
const auto snare = Role::snare;
const auto hat = Role::hat;
const auto rim = Role::rim;
const auto tonal = Role::tonal;
const auto ride = Role::ride;
// A bass line's notes sound mostly below 120 Hz, which keeps its timing: they
// count with the kicks, as notes that must not move.
const auto sub = Role::kick;

// Every recipe goes through here, so every LoopRecipe in both halves has layers set. beatSwing
// defaults to 0.5, the value the swing arguments also use for straight time; only the three-feel
// jazz rows pass 2/3.
LoopRecipe recipe (std::string name, double bpm, double swing, double humanMs, std::vector<Track> tracks,
                   double beatSwing = 0.5)
{
    // Aggregate order is name, bpm, swing, humanMs, tracks, beatSwing; name and tracks are taken
    // by value and moved in to avoid a second copy.
    LoopRecipe r { std::move (name), bpm, swing, humanMs, std::move (tracks), beatSwing };
    r.layers = true;
    return r;
}

// Takes the Track by value and returns the modified copy, so it can wrap a braced row inline
// inside a recipe's track list.
Track choked (Track t)
{
    t.choked = true;
    return t;
}

// Sets how many pattern steps fall in one beat. The ordinary 32-character rows use the default
// that splitLoops compares against 4, so a roll row at 8 or 12 per beat needs a longer string to
// cover the same span. For example, 8 per beat over the same eight beats as a 32-step row at 4 per
// beat takes 64 characters.
Track rolls (Track t, int perBeat)
{
    t.perBeat = perBeat;
    return t;
}

// The development half: one author's patterns on two fonts and a sampled kit.
std::vector<LoopRecipe> development()
{
    // Local aliases to the two development font paths, to keep the table rows short.
    const char* F = fluidMono;
    const char* C = csoundBank;
    // Each braced row is a Track: Sound, Role, step pattern and, on some tonal rows, a fourth
    // value of 0.7 to 0.9. Rows that share a pattern string, like the played notes 60, 63 and 67,
    // trigger on the same steps and so sound together. The order of recipes here sets their order
    // in splitLoops.
    return {
        recipe ("dev house 124 (fluid)", 124.0, 0.5, 0.0,
                { { kit (F, electronic, 36), kick, "X...X...X...X...X...X...X...X..." },
                  { kit (F, electronic, 39), snare, "....x.......x.......x.......x..." },
                  { kit (F, electronic, 42), hat, "xoxoxoxgxoxoxoxoxoxoxoxgxoxoxoxo" },
                  { kit (F, standard, 70), hat, "ogogogogogogogogogogogogogogogog" },
                  choked ({ kit (F, electronic, 46), ride, "..x...x...x...x...x...x...x...x." }),
                  { kit (F, electronic, 49), snare, "X..............................." } }),
        recipe ("dev techno 130 (csound)", 130.0, 0.5, 0.0,
                { { kit (C, electronic, 36), kick, "X...X...X...X...X...X...X...X..." },
                  { kit (C, electronic, 35), kick, "..g...g...g...g...g...g...g...g." },
                  { kit (C, electronic, 42), hat, "xxoxxxoxxxoxxxoxxxoxxxoxxxoxxxox" },
                  { kit (C, electronic, 51), ride, "..x...x...x...x...x...x...x...x." },
                  { kit (C, electronic, 39), snare, "....x.......x.......x.......x..." } }),
        recipe ("dev two-step 132 swing 0.66 (fluid)", 132.0, 0.66, 0.0,
                { { kit (F, room, 36), kick, "X.........x.....X.....x...x....." },
                  { kit (F, room, 38), snare, "....X..g....X.......X..g....X..." },
                  { kit (F, room, 42), hat, "xgxoxgxoxgxoxgxgxgxoxgxoxgxoxgxg" },
                  { kit (F, room, 75), rim, "...........g...............g...." } }),
        recipe ("dev boom-bap 90 swing 0.58 (csound)", 90.0, 0.58, 4.0,
                { { kit (C, standard, 36), kick, "X.....x.x.....x.X......xx......." },
                  { kit (C, standard, 38), snare, "....X......g....g...X..g....X..." },
                  { kit (C, standard, 42), hat, "x.xgx.x.x.xgx.x.x.xgx.x.x.xgxox." },
                  { choked ({ kit (C, standard, 46), ride, "..............x...............x." }) } }),
        recipe ("dev jazz 116 (fluid)", 116.0, 0.5, 3.0,
                { { kit (F, jazz, 51), ride, "x...x.x.x...x.x.x...x.x.x...x.x." },
                  { kit (F, jazz, 44), hat, "....x.......x.......x.......x..." },
                  { kit (F, jazz, 36), kick, "g...g...g...g...g...g...g...g..." },
                  { kit (F, brush, 38), snare, "......g.....g.o.......g..g...o.." },
                  { kit (F, jazz, 41), tonal, "...........................x...." },
                  { kit (F, jazz, 55), ride, "................X..............." } },
                2.0 / 3.0),
        recipe ("dev jazz comping 100 (csound)", 100.0, 0.5, 3.0,
                { { kit (C, jazz, 51), ride, "x...x.x.x...x.x.x...x.x.x...x.x." },
                  { kit (C, jazz, 44), hat, "....x.......x.......x.......x..." },
                  { kit (C, jazz, 36), kick, "g.........g.......g.........g..." },
                  { kit (C, jazz, 38), snare, "..g...o...g..g....g...g.o...g..g" },
                  { kit (C, jazz, 45), tonal, "......................x........." },
                  { kit (C, jazz, 55), ride, "X..............................." } },
                2.0 / 3.0),
        recipe ("dev breakbeat 100 swing 0.55 (csound)", 100.0, 0.55, 2.0,
                { { kit (C, standard, 36), kick, "X.X.......X.....X.x.......X..x.." },
                  { kit (C, standard, 38), snare, "....X..g.g..X..g....X..g.g..X.gg" },
                  { kit (C, standard, 42), hat, "x.x.x.x.x.x.x.o.x.x.x.x.x.x.x.o." },
                  { choked ({ kit (C, standard, 46), ride, "..............x...............x." }) } }),
        recipe ("dev trap 140 (fluid)", 140.0, 0.5, 0.0,
                { { kit (F, tr808, 36), kick, "X......X..X.....X.....X.......X." },
                  { kit (F, tr808, 39), snare, "........X...............X......." },
                  { kit (F, tr808, 42), hat, "x.x.x.x.x.x.....x.x.x.x.x......." },
                  rolls ({ kit (F, tr808, 42), hat, "........................oxoxoxox..............................oo" }, 8),
                  rolls ({ kit (F, tr808, 42), hat, "................................................................................xoxoxo" }, 12) }),
        recipe ("dev afro house 122 (csound)", 122.0, 0.5, 0.0,
                { { kit (C, standard, 36), kick, "X...X...X...X...X...X...X...X..." },
                  { kit (C, standard, 54), hat, "xoxoxoxoxoxoxoxoxoxoxoxoxoxoxoxo" },
                  { kit (C, standard, 63), tonal, "..x..x.....x..x...x..x.....x...." },
                  { kit (C, standard, 64), tonal, "......x.......x.......x...x...x." },
                  { kit (C, standard, 76), rim, ".x.....x.x.....x.x.....x.x.....x" },
                  { kit (C, standard, 39), snare, "....x.......x.......x.......x..." } }),
        recipe ("dev afro shaker 118 (fluid)", 118.0, 0.5, 0.0,
                { { kit (F, standard, 36), kick, "X...X...X...X...X...X...X...X..." },
                  { kit (F, standard, 82), hat, "xgogxgogxgoxxgogxgogxgogxgoxxgog" },
                  { kit (F, standard, 42), hat, "..x...x...x...x...x...x...x...x." },
                  { kit (F, standard, 60), tonal, "...x.....x.x...x...x.....x..x..." },
                  { kit (F, standard, 64), tonal, "......x.......x.......x.......x." },
                  { kit (F, standard, 76), rim, ".....x.....x.......x.....x......" } }),
        recipe ("dev rock 108 swing 0.56 (fluid)", 108.0, 0.56, 3.0,
                { { kit (F, standard, 36), kick, "X.....x.X.x.....X.....x.X....x.." },
                  { kit (F, standard, 38), snare, "....X..g....X.g.....X..g....X..." },
                  { kit (F, standard, 37), rim, "..g.......g.......g.......g....." },
                  { kit (F, standard, 42), hat, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x." },
                  { kit (F, standard, 44), hat, ".g...g...g...g...g...g...g...g.." } }),
        recipe ("dev rock 110 swing 0.57 (forzee)", 110.0, 0.57, 3.0,
                { { forzee ("Kick"), kick, "X.....x.X.......X.....x.X.x....." },
                  { forzee ("Snare"), snare, "....X..g..g.X...g...X..g....X.g." },
                  { forzee ("SnareRim"), rim, "..............g...............g." },
                  { forzee ("HiHatClosed"), hat, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x." },
                  { forzee ("HiHatFoot"), hat, "...g...g...g...g...g...g...g...g" } }),
        recipe ("dev rock 112 swing 0.57 (forzee)", 112.0, 0.57, 3.0,
                { { forzee ("Kick"), kick, "X.....x.X.x.....X.....x.X......." },
                  { forzee ("Snare"), snare, "....X..g.g..X..g....X.g..g.X..g." },
                  { forzee ("SnareRim"), rim, "......g...............g........." },
                  { forzee ("HiHatClosed"), hat, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x." },
                  { forzee ("HiHatFoot"), hat, ".g.g.g.g.g.g.g.g.g.g.g.g.g.g.g.g" } }),
        recipe ("dev rock 116 swing 0.56 (forzee)", 116.0, 0.56, 3.0,
                { { forzee ("Kick"), kick, "X...x.....X.x...X...x.....X....." },
                  { forzee ("Snare"), snare, "....X.g..g..X.g.....X.g..g..X.gg" },
                  { forzee ("HiHatClosed"), hat, "xgx.xgx.xgx.xgx.xgx.xgx.xgx.xgx." },
                  { forzee ("HiHatOpen"), ride, "..............x...............x." },
                  { forzee ("Crash18"), ride, "X..............................." } }),
        recipe ("dev boom-bap 92 swing 0.6 (forzee)", 92.0, 0.6, 4.0,
                { { forzee ("Kick"), kick, "X.........x.....X......xX......." },
                  { forzee ("Snare"), snare, "....X......g....g...X......g.Xg." },
                  { forzee ("HiHatClosed"), hat, "x.x.xgx.x.x.x.xgx.x.x.xgx.x.x.o." },
                  { forzee ("RimClick"), rim, "...g...........g.......g........" } }),
        recipe ("dev jazz brushes 112 (forzee)", 112.0, 0.5, 3.0,
                { { forzee ("RideBow"), ride, "x...x.x.x...x.x.x...x.x.x...x.x." },
                  { forzee ("HiHatFoot"), hat, "....x.......x.......x.......x..." },
                  { forzee ("Kick"), kick, "g.......g.....g.g.......g......." },
                  { forzee ("SnareOff"), snare, "......g...g...o.....g.g.....o.g." },
                  { forzee ("TomLow"), tonal, "..........................x....." },
                  { forzee ("Splash10"), ride, "X..............................." } },
                2.0 / 3.0),
        recipe ("dev stabs mix 122 (fluid)", 122.0, 0.5, 0.0,
                { { kit (F, standard, 36), kick, "X...X...X...X...X...X...X...X..." },
                  { kit (F, standard, 42), hat, "..x...x...x...x...x...x...x...x." },
                  { kit (F, standard, 39), snare, "....x.......x.......x.......x..." },
                  { played (F, 0, 60, 0.3), tonal, "..x.....x.x.......x...x...x....." },
                  { played (F, 0, 63, 0.3), tonal, "..x.....x.x.......x...x...x.....", 0.8f },
                  { played (F, 0, 67, 0.3), tonal, "..x.....x.x.......x...x...x.....", 0.8f },
                  { played (F, 33, 36, 0.2), sub, "...x......x....x...x......x....x" } }),
        recipe ("dev keys stabs 118 (csound)", 118.0, 0.5, 0.0,
                { { kit (C, standard, 36), kick, "X...X...X...X...X...X...X...X..." },
                  { kit (C, standard, 42), hat, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x." },
                  { kit (C, standard, 39), snare, "....x.......x.......x.......x..." },
                  { played (C, 4, 62, 0.25), tonal, "....x..x..x.x.......x.x....x.x.." },
                  { played (C, 4, 65, 0.25), tonal, "....x..x..x.x.......x.x....x.x..", 0.8f },
                  { played (C, 4, 69, 0.25), tonal, "....x..x..x.x.......x.x....x.x..", 0.8f },
                  { played (C, 33, 38, 0.2), sub, "..x.....x.....x...x.....x...x..." } }),
        recipe ("dev synth bass 120 (csound)", 120.0, 0.5, 0.0,
                { { kit (C, standard, 36), kick, "X...X...X...X...X...X...X...X..." },
                  { kit (C, standard, 42), hat, "..x...x...x...x...x...x...x...x." },
                  { kit (C, standard, 39), snare, "....x.......x.......x.......x..." },
                  { played (C, 38, 31, 0.2), sub, ".x...x.x...x..x..x...x.x....x..x" } }),
        recipe ("dev brass and organ stabs 126 (fluid)", 126.0, 0.5, 0.0,
                { { kit (F, electronic, 36), kick, "X...X...X...X...X...X...X...X..." },
                  { kit (F, electronic, 42), hat, "..x...x...x...x...x...x...x...x." },
                  { kit (F, electronic, 39), snare, "....x.......x.......x.......x..." },
                  { played (F, 61, 58, 0.2), tonal, "..x.........x.x.................", 0.9f },
                  { played (F, 61, 65, 0.2), tonal, "..x.........x.x.................", 0.7f },
                  { played (F, 16, 55, 0.3), tonal, "..................x...x.....x.x." },
                  { played (F, 16, 62, 0.3), tonal, "..................x...x.....x.x.", 0.8f },
                  { played (F, 16, 67, 0.3), tonal, "..................x...x.....x.x.", 0.8f } }),
        recipe ("dev chops 96 (espeak sv)", 96.0, 0.5, 0.0,
                { { kit (F, standard, 39), snare, "........x...............x......." },
                  { kit (F, standard, 42), hat, "....x.......x.......x.......x..." },
                  { sung ("sv", "ja", 70, 80), voice, "..x.............................", },
                  { sung ("sv", "nu", 40, 80), voice, "..........x.....................", },
                  { sung ("sv", "da", 55, 150), voice, "..................x.............", },
                  { sung ("sv", "mo", 25, 80), voice, "..........................x.....", } }),
        recipe ("dev breathy chops 100 (espeak sv)", 100.0, 0.5, 0.0,
                { { kit (C, standard, 39), snare, "....x.......x.......x.......x..." },
                  { kit (C, standard, 42), hat, "x.......x.......x.......x......." },
                  { sung ("sv", "ha", 65, 150), voice, "..x.............................", },
                  { sung ("sv", "fo", 45, 150), voice, "..........x.....................", },
                  { sung ("sv", "ko", 30, 150), voice, "..................x.............", },
                  { sung ("sv", "si", 55, 150), voice, "..........................x.....", } }),
        recipe ("dev stops and breaths 104 (espeak sv)", 104.0, 0.5, 0.0,
                { { kit (F, standard, 38), snare, "........x..............x........" },
                  { kit (F, standard, 42), hat, "....x.......x.......x...x...x..." },
                  { sung ("sv", "go", 40, 80), voice, "x...............................", },
                  { sung ("sv", "he", 60, 80), voice, "........x.......................", },
                  { sung ("sv", "bo", 30, 80), voice, "................x...............", },
                  { sung ("sv", "de", 70, 80), voice, "........................x.......", } }),
    };
}

// The held-out half: another author's patterns on three other fonts.
std::vector<LoopRecipe> heldOut()
{
    // Aliases to the three held-out font paths; none of these appears in development(), so the
    // held-out loops are rendered from sounds the development half never uses.
    const char* M = museScore;
    const char* B = blackPearl;
    const char* R = redZeppelin;
    // Built the same way as development(): Track rows of Sound, Role and pattern, with choked,
    // rolls, the optional fourth value and 2/3 beatSwing used in the same ways, but with
    // acoustic() for the two single-kit fonts.
    return {
        recipe ("held house 126 (musescore)", 126.0, 0.5, 0.0,
                { { kit (M, electronic, 36), kick, "X...X...X...X...X...X...X...X..." },
                  { kit (M, electronic, 39), snare, "....X.......X.......X.......X..." },
                  { kit (M, electronic, 42), hat, "XoxoxoxoXoxoxoxgXoxoxoxoXoxoxoxo" },
                  { kit (M, standard, 82), hat, "xgogxgogxgogxgogxgogxgogxgogxgog" },
                  choked ({ kit (M, electronic, 46), ride, "..x...x...x...x...x...x...x...x." }),
                  { kit (M, standard, 49), snare, "X..............................." } }),
        recipe ("held techno 128 (musescore)", 128.0, 0.5, 0.0,
                { { kit (M, tr808, 36), kick, "X...X...X...X...X...X...X...X..." },
                  { kit (M, tr808, 35), kick, "...g...g...g...g...g...g...g...g" },
                  { kit (M, power, 42), hat, "oxxooxxooxxooxxooxxooxxooxxooxxo" },
                  { kit (M, power, 51), ride, "..x...x...x...x...x...x...x...x." },
                  { kit (M, tr808, 39), snare, "....x.......x.......x.......x..." } }),
        recipe ("held two-step 134 swing 0.67 (musescore)", 134.0, 0.67, 0.0,
                { { kit (M, room, 36), kick, "X.......x.x.....X.........x....." },
                  { kit (M, room, 38), snare, "....X.......X..g....X.......X..g" },
                  { kit (M, room, 42), hat, "xoxgxoxgxoxgxoxoxoxgxoxgxoxgxoxo" },
                  { kit (M, room, 37), rim, "......g...............g........." } }),
        recipe ("held boom-bap 94 swing 0.6 (red zeppelin)", 94.0, 0.6, 4.0,
                { { acoustic (R, 36), kick, "X......X.X......X.....X..X......" },
                  { acoustic (R, 38), snare, "....X..g....X.......X..g....X..g" },
                  { acoustic (R, 42), hat, "x.x.x.xgx.x.x.x.x.x.x.xgx.x.xox." },
                  { acoustic (R, 37), rim, "..............g...............g." } }),
        recipe ("held jazz 104 (black pearl)", 104.0, 0.5, 3.0,
                { { acoustic (B, 51), ride, "x...x.x.x...x.x.x...x.x.x...x.x." },
                  { acoustic (B, 44), hat, "....x.......x.......x.......x..." },
                  { acoustic (B, 36), kick, "g.......g.......g.......g......." },
                  { acoustic (B, 38), snare, "..g....g...g..o...g....g..g..o.." },
                  { acoustic (B, 43), tonal, "..............x...............x." },
                  { acoustic (B, 55), ride, "X..............................." } },
                2.0 / 3.0),
        recipe ("held breakbeat 96 swing 0.56 (black pearl)", 96.0, 0.56, 2.0,
                { { acoustic (B, 36), kick, "X.X.......X..X..X.X.......X....." },
                  { acoustic (B, 38), snare, "....X..g.g.gX..g....X..g.g.gX..." },
                  { acoustic (B, 42), hat, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.xox." },
                  { acoustic (B, 49), snare, "X..............................." } }),
        recipe ("held trap 140 (musescore)", 140.0, 0.5, 0.0,
                { { kit (M, tr808, 36), kick, "X.........X.....X......X..X....." },
                  { kit (M, tr808, 39), snare, "........X...............X......." },
                  { kit (M, tr808, 42), hat, "x.x.x.x.....x.x.x.x.x.x.x.x....." },
                  rolls ({ kit (M, tr808, 42), hat, "................oxoxoxox........................................" }, 8),
                  rolls ({ kit (M, tr808, 42), hat, "..........................................................................................oxoxox" }, 12) }),
        recipe ("held afro house 120 (musescore)", 120.0, 0.5, 0.0,
                { { kit (M, standard, 36), kick, "X...X...X...X...X...X...X...X..." },
                  { kit (M, standard, 82), hat, "oxogoxogoxogoxogoxogoxogoxogoxog" },
                  { kit (M, standard, 62), tonal, "...x......x....x...x......x....." },
                  { kit (M, standard, 63), tonal, "......x.......x.......x.......x." },
                  { kit (M, standard, 77), rim, "..x.....x.x.....x.....x.....x..." },
                  { kit (M, standard, 42), hat, "..x...x...x...x...x...x...x...x." } }),
        recipe ("held rock 112 swing 0.57 (red zeppelin)", 112.0, 0.57, 3.0,
                { { acoustic (R, 36), kick, "X.......X.X.....X.......X..x...." },
                  { acoustic (R, 38), snare, "....X.g.....X..g....X.g.....X.g." },
                  { acoustic (R, 37), rim, "..........g...............g....." },
                  { acoustic (R, 42), hat, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x." },
                  { acoustic (R, 44), hat, ".g.g...g.g.g...g.g.g...g.g.g...g" } }),
        recipe ("held stabs mix 124 (musescore)", 124.0, 0.5, 0.0,
                { { kit (M, standard, 36), kick, "X...X...X...X...X...X...X...X..." },
                  { kit (M, standard, 42), hat, "..x...x...x...x...x...x...x...x." },
                  { kit (M, standard, 39), snare, "....x.......x.......x.......x..." },
                  { played (M, 4, 57, 0.3), tonal, "..x...x.....x.x...x.....x...x..." },
                  { played (M, 4, 60, 0.3), tonal, "..x...x.....x.x...x.....x...x...", 0.8f },
                  { played (M, 4, 64, 0.3), tonal, "..x...x.....x.x...x.....x...x...", 0.8f },
                  { played (M, 38, 33, 0.2), sub, ".x.....x.x.....x.x.....x.x.....x" } }),
        recipe ("held chops 100 (espeak en-us)", 100.0, 0.5, 0.0,
                { { kit (M, standard, 39), snare, "....x.......x.......x.......x..." },
                  { kit (M, standard, 42), hat, "x.......x.......x.......x......." },
                  { sung ("en-us", "hey", 60, 80), voice, "..x.............................", },
                  { sung ("en-us", "go", 35, 80), voice, "..........x.....................", },
                  { sung ("en-us", "ma", 75, 150), voice, "..................x.............", },
                  { sung ("en-us", "lo", 45, 80), voice, "..........................x.....", } }),
    };
}
} // namespace

// Returns a reference to one shared list. Callers may keep it, since the static it refers to lives
// until the program ends.
const std::vector<SplitLoop>& splitLoops()
{
    // Initialized once by the immediately invoked lambda on first call; the language guarantees
    // concurrent first calls wait for that one initialization. All rendering cost is therefore
    // paid on the first call.
    static const std::vector<SplitLoop> all = []
    {
        // Filled development first, then held-out, so each half is a contiguous run in
        // recipe-table order.
        std::vector<SplitLoop> out;
        // The loop variable picks which table to build and also tags every loop built from it.
        for (const Half half : { Half::development, Half::heldOut })
        {
            // Builds the chosen table afresh as a local copy; it lives only for this iteration.
            const auto recipes = half == Half::development ? development() : heldOut();
            // Receives the whole half's recipes before any of them is mixed, so mixLoop below runs
            // only after prerender has seen every recipe in that half.
            prerender (recipes);
            for (const auto& r : recipes)
            {
                // True when any track steps at other than four per beat. The || keeps it true once
                // set, e.g. both trap recipes turn it on through their rolls rows at 8 and 12.
                bool offGrid = false;
                for (const auto& t : r.tracks)
                    offGrid = offGrid || t.perBeat != 4;
                // The swung flag checks both kinds of swing against 0.5. For example, "dev jazz
                // 116" has swing 0.5 but beatSwing 2/3, so it is swung; "dev house 124" has 0.5
                // for both, so it is not; "dev two-step 132" is swung through swing 0.66 alone.
                out.push_back ({ mixLoop (r), half, r.swing > 0.5 || r.beatSwing > 0.5, offGrid });
            }
        }
        return out;
    }();
    return all;
}

// Label for reports and test output; any value other than Half::development maps to "held-out".
const char* halfName (Half h)
{
    return h == Half::development ? "development" : "held-out";
}
} // namespace corpus
