#pragma once
// Realistic test loops from sampled instruments, with every note's attack time
// known to the sample.
//
// The one-shots come from the General MIDI sound font of the timgm6mb-soundfont
// package (six drum kits, piano, choir, bass), rendered once per build folder
// by fluidsynth, and from espeak-ng for spoken syllables. Loops are mixed here
// at exact sample positions, so the truth is where each one-shot's attack was
// placed. scripts/install-deps.sh installs the three packages. Further
// fonts, and the sampled acoustic kits of a drum machine's kit package, come
// in through the split corpus.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corpus
{
constexpr double rate = 48000.0;

// What a note is, as a producer would name its box.
enum class Role
{
    kick,
    snare,  // snares, claps and crashes: noise
    hat,    // short bright hats: tick
    rim,    // rim shots, claves, wood: click
    tonal,  // toms, piano, choir, bass: tone
    voice,  // sung or spoken syllables: voice
    ride    // rides and open hats: long rings, no box asked for
};

struct Sound
{
    int bank = 0;      // 128 for a drum kit
    int program = 0;   // kit or instrument
    int note = 60;
    int velocity = 100;
    double seconds = 1.0; // how long the key is held
    std::string speech;   // non-empty: a syllable from espeak-ng instead
    int pitch = 50;       // espeak-ng's pitch, 0 to 99
    int wordsPerMinute = 150; // slower draws the vowels out, as sung
    std::string font;     // sound font file; empty: the TimGM6mb one
    bool kit = false;     // a kit although not in bank 128 (single-kit fonts play on bank 0)
    std::string voice = "sv"; // espeak-ng's voice for the syllable
    // A sampled kit's instrument instead: the WAV files <sample>-0.wav …
    // <sample>-(n-1).wav, softest first, each the layer for an equal share of
    // the velocity range, played louder with the velocity as a drum machine
    // plays its kits.
    std::string sample;
};

struct Note
{
    int64_t attack = 0; // sample of the attack's start in the loop
    int step = 0;       // sixteenth of the loop the note lies nearest
    double offset = 0.0; // its deviation from that sixteenth, in sixteenths
    Role role = Role::hat;
    bool fromKit = false; // struck on a drum kit: a tonal note from a kit is a tom
    float level = 0.0f; // peak of the one-shot as placed
    float standsOutDb = 0.0f; // its first 10 ms above the 120 Hz, against the rest of the mix there
    float risesDb = 0.0f; // the mix above 120 Hz over its first 10 ms against the 10 ms before it
};

struct Loop
{
    std::string name;
    double bpm = 120.0;
    std::vector<float> left, right;
    std::vector<Note> notes;

    double samplesPerSixteenth() const { return rate * 15.0 / bpm; }
    std::vector<float> mono() const;
};

// A track: one sound on the steps its pattern marks. Pattern letters, one per
// sixteenth: 'X' accent, 'x' normal, 'o' soft, 'g' ghost, anything else rest.
struct Track
{
    Sound sound;
    Role role;
    std::string pattern;
    float gain = 1.0f;
    int perBeat = 4;      // letters a beat: 8 for thirty-seconds, 6 for sixteenth triplets (never swung)
    bool choked = false;  // cut by the next note of a hat track, as an open hat is by the closed one
};

struct LoopRecipe
{
    std::string name;
    double bpm = 120.0;
    double swing = 0.5; // eighth split: 0.5 straight, 0.67 triplet swing
    double humanMs = 0.0; // deterministic timing scatter, ± this many ms
    std::vector<Track> tracks;
    double beatSwing = 0.5; // where the off-beat eighth sits in the beat: 0.67 as a jazz ride swings
    bool layers = false; // letters strike the sound at their own MIDI velocity instead of scaling one stroke
};

// The mono one-shot (attack at sample 0), rendered and cached on first use.
// Empty when the renderers are missing; error() then says why.
const std::vector<float>& oneShot (const Sound& sound);
const std::string& error();

Loop mixLoop (const LoopRecipe& recipe);
// Renders every one-shot the recipes need that is not cached yet, one
// synthesiser run a sound font.
void prerender (const std::vector<LoopRecipe>& recipes);

// Two Butterworth poles at 120 Hz: the band the engine listens to.
std::vector<float> highPass (const std::vector<float>& x);
// How far a one-shot laid at `attack` with `gain` stands in its first 10 ms
// above everything else in the mix there (`mixHigh`: the mix high-passed).
float standsOutDb (const std::vector<float>& mixHigh, const std::vector<float>& shot, float gain, int64_t attack);

// The corpus: house, two-step, boom-bap, 808, jazz swing, a fill, stabs,
// speech, keys and vocal chops, 90 to 130 BPM, straight and swung 0.54 to 0.67.
const std::vector<Loop>& loops();

const char* roleName (Role r);

// The box each kind of note belongs in (HitBox.h); -1 for kicks and long
// rings, which ask for none.
int expectedBox (Role r);

// Notes counted by their own kind (rows, by Role) and the box the engine gave
// them (columns).
using BoxTable = std::array<std::array<int, 5>, 7>;
void printBoxTable (const char* title, const BoxTable& t);
} // namespace corpus
