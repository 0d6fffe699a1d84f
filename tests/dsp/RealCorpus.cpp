/*
 * Builds a corpus of realistic drum and vocal loops for tests, from sounds made with fluidsynth
 * (General MIDI notes), espeak-ng (syllables) or WAV layers of a sampled kit. Each sound is
 * rendered once, cached on disk under the corpus cache directory and in memory, and trimmed to
 * start at its attack. A LoopRecipe's letter patterns become placed one-shots with swing,
 * humanised timing, velocity layers and hat chokes. These are mixed into a loop whose Note list
 * records each attack, its nearest sixteenth and offset, role, level and how far it stands out in
 * the high-passed mix. loops() builds the fixed recipes once and prerenders their notes so each
 * font is loaded by one fluidsynth run before mixing. A failure yields an empty sound and a
 * message that error() returns.
 */
#include "dsp/RealCorpus.h"

#include "dsp/HitBox.h"
#include "groove/OnsetAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

#ifndef DRAVEL_CORPUS_CACHE
// Directory, relative to the working directory, that keeps rendered .raw and .wav files between
// runs; a build may define its own.
#define DRAVEL_CORPUS_CACHE "corpus-cache"
#endif

namespace corpus
{
namespace
{
// Font used when a Sound names none, and the only font of the per-note renders in render().
constexpr const char* soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The latest failure message, shared by every render path and returned by error(); render() writes
// its generic fluidsynth message only while this is still empty.
std::string& lastError()
{
    static std::string e;
    return e;
}

// Serves as the cache test: true when the file can be opened for reading.
bool exists (const std::string& path)
{
    return std::ifstream (path).good();
}

// MIDI variable-length quantity: 7 bits a byte, most significant group first, every byte but the
// last with bit 7 set; 960 = 7·128 + 64 is written 0x87 0x40. Five bytes cover any 32-bit value.
void putVarLen (std::string& out, uint32_t v)
{
    char bytes[5];
    int n = 0;
    bytes[n++] = static_cast<char> (v & 0x7f);
    while ((v >>= 7) != 0)
        bytes[n++] = static_cast<char> ((v & 0x7f) | 0x80);
    while (n > 0)
        out += bytes[--n];
}

// Writes the low `bytes` bytes of v, most significant first, as MIDI chunk headers require.
void putBigEndian (std::string& out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char> ((v >> (8 * i)) & 0xff);
}

// The standard MIDI file of one track.
std::string header (const std::string& track)
{
    // Format 0, one track, 480 ticks a quarter note: at MIDI's default tempo of 120 bpm that is
    // 960 ticks a second, which all tick arithmetic here assumes.
    std::string file = "MThd";
    putBigEndian (file, 6, 4);
    putBigEndian (file, 0, 2);
    putBigEndian (file, 1, 2);
    putBigEndian (file, 480, 2);
    file += "MTrk";
    putBigEndian (file, static_cast<uint32_t> (track.size()), 4);
    return file + track;
}

// One note, held for `seconds`, then a second of release; 960 ticks a second.
std::string midiOf (const Sound& s)
{
    // Bank 128 marks a kit, played on channel 10 (index 9), where the program change picks the
    // kit; any other bank plays program `program` on channel 0.
    const int channel = s.bank == 128 ? 9 : 0;
    // Ticks the key is held; 0.3 s gives 288.
    const auto held = static_cast<uint32_t> (std::lround (s.seconds * 960.0));
    std::string track;
    putVarLen (track, 0);
    track += static_cast<char> (0xC0 | channel);
    track += static_cast<char> (s.program);
    putVarLen (track, 0);
    track += static_cast<char> (0x90 | channel);
    track += static_cast<char> (s.note);
    track += static_cast<char> (s.velocity);
    putVarLen (track, held);
    track += static_cast<char> (0x80 | channel);
    track += static_cast<char> (s.note);
    track += static_cast<char> (0);
    // A full second (960 ticks) passes after the note-off before the end-of-track meta event, so
    // the render keeps the release.
    putVarLen (track, 960);
    track += "\xff\x2f";
    track += static_cast<char> (0);
    return header (track);
}

// The notes one after another, each held for its `seconds` and struck
// `lead` seconds into its own slot of `spacing` seconds, 960 ticks a second.
// Each slot begins with all sound off, so no note's tail reaches the next.
std::string midiOf (const std::vector<const Sound*>& sounds, double spacing, double lead)
{
    std::string track;
    uint32_t last = 0;
    // Turns an absolute tick into a delta from the previous event, so events must come in
    // non-decreasing time or the unsigned subtraction wraps; each slot's events are ordered, and
    // renderBatch makes every slot longer than lead plus the held time.
    const auto event = [&] (uint32_t at, std::initializer_list<int> bytes)
    {
        putVarLen (track, at - last);
        last = at;
        for (const int b : bytes)
            track += static_cast<char> (b);
    };
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        const Sound& s = *sounds[i];
        const int channel = s.bank == 128 ? 9 : 0;
        // Note i's slot starts at i·spacing seconds; with spacing 4.3 s, slot 2 begins at tick
        // 8256.
        const auto slot = static_cast<uint32_t> (std::lround (static_cast<double> (i) * spacing * 960.0));
        const auto start = slot + static_cast<uint32_t> (std::lround (lead * 960.0));
        // Controller 120 (all sound off) on both channels this track uses clears whatever still
        // rings from the previous slot.
        event (slot, { 0xB0 | 0, 120, 0 });
        event (slot, { 0xB0 | 9, 120, 0 });
        event (start, { 0xC0 | channel, s.program });
        event (start, { 0x90 | channel, s.note, s.velocity });
        event (start + static_cast<uint32_t> (std::lround (s.seconds * 960.0)), { 0x80 | channel, s.note, 0 });
    }
    // End of track one whole slot after the last slot begins, so the last note gets its full slot
    // in the render.
    event (static_cast<uint32_t> (std::lround (static_cast<double> (sounds.size()) * spacing * 960.0)), { 0xff, 0x2f, 0 });
    return header (track);
}

std::vector<char> readAll (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    // Empty when the file cannot be opened.
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// fluidsynth's raw float output: interleaved 32-bit float left/right pairs, 8 bytes a frame, in
// host byte order; the two channels are averaged and a trailing partial frame is dropped.
std::vector<float> readRawStereo (const std::string& path)
{
    const auto bytes = readAll (path);
    std::vector<float> mono (bytes.size() / 8);
    for (size_t i = 0; i < mono.size(); ++i)
    {
        float lr[2];
        std::copy_n (bytes.data() + 8 * i, 8, reinterpret_cast<char*> (lr));
        mono[i] = 0.5f * (lr[0] + lr[1]);
    }
    return mono;
}

uint32_t littleEndian (const char* p, int n)
{
    // p[n-1] is the most significant byte.
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t> (p[i]);
    return v;
}

// PCM WAV of 16 or 24 bits (espeak-ng's syllables, a kit's samples), its
// channels averaged, brought to the corpus rate.
std::vector<float> readWav (const std::string& path)
{
    const auto b = readAll (path);
    uint32_t fileRate = 0, channels = 0, bits = 0;
    // RIFF chunks begin at byte 12, after "RIFF", the file size and "WAVE"; each is a 4-byte id, a
    // 32-bit size and a body padded to even length.
    for (size_t at = 12; at + 8 <= b.size();)
    {
        const uint32_t size = littleEndian (b.data() + at + 4, 4);
        const std::string id (b.data() + at, 4);
        // The fmt body starts at at + 8, so channels sit at body offset 2, the rate at 4 and bits
        // per sample at 14.
        if (id == "fmt " && at + 24 <= b.size())
        {
            channels = littleEndian (b.data() + at + 10, 2);
            fileRate = littleEndian (b.data() + at + 12, 4);
            bits = littleEndian (b.data() + at + 22, 2);
        }
        // Samples are read only after a usable fmt chunk; other bit depths and files without both
        // chunks give an empty vector.
        if (id == "data" && fileRate > 0 && channels > 0 && (bits == 16 || bits == 24))
        {
            const size_t bytes = bits / 8, frame = bytes * channels;
            // The frame count is capped by the bytes actually present, so a data size larger than
            // the file cannot read past it.
            const size_t n = std::min<size_t> (size, b.size() - at - 8) / frame;
            const double full = bits == 16 ? 32768.0 : 8388608.0;
            std::vector<float> in (n);
            for (size_t i = 0; i < n; ++i)
            {
                double sum = 0.0;
                for (size_t c = 0; c < channels; ++c)
                {
                    // Each sample goes to the top of 32 bits, is cast to signed for sign
                    // extension, shifted back by division and scaled to ±1; the 24-bit word
                    // 0xFFFFFF becomes 0xFFFFFF00, then -256 / 256 = -1, then -1/8388608.
                    const uint32_t u = littleEndian (b.data() + at + 8 + i * frame + c * bytes, static_cast<int> (bytes));
                    const auto shift = static_cast<int> (32 - bits);
                    sum += static_cast<int32_t> (u << shift) / static_cast<double> (1u << shift) / full;
                }
                in[i] = static_cast<float> (sum / channels);
            }
            // Input samples per output sample, resampled by linear interpolation; a file at twice
            // the corpus rate gives step 2 and keeps every other sample.
            const double step = fileRate / rate;
            // (n - 1) / step outputs keep k + 1 inside the input; the min below guards the last
            // one all the same.
            std::vector<float> out (n > 1 ? static_cast<size_t> ((n - 1) / step) : 0);
            for (size_t i = 0; i < out.size(); ++i)
            {
                const double p = i * step;
                const auto k = static_cast<size_t> (p);
                const auto t = static_cast<float> (p - static_cast<double> (k));
                out[i] = in[k] + (in[std::min (k + 1, n - 1)] - in[k]) * t;
            }
            return out;
        }
        // The pad byte of an odd-sized chunk is skipped too.
        at += 8 + size + (size & 1);
    }
    return {};
}

// The layer of a sampled kit's instrument a velocity strikes, scaled by it.
std::vector<float> sampled (const Sound& s)
{
    // Layers are name-0.wav, name-1.wav and so on, counted up to the first gap.
    int layers = 0;
    while (exists (s.sample + "-" + std::to_string (layers) + ".wav"))
        ++layers;
    if (layers == 0)
    {
        lastError() = "missing " + s.sample + "-0.wav (scripts/install-deps.sh installs hydrogen-drumkits)";
        return {};
    }
    // The 128 velocities are split evenly among the layers: with 4 layers, velocity 96 picks
    // 96·4/128 = 3, the top one, and 44 picks 1.
    const int layer = std::min (layers - 1, s.velocity * layers / 128);
    auto x = readWav (s.sample + "-" + std::to_string (layer) + ".wav");
    // The chosen layer is also scaled by velocity / 127, so loudness still follows velocity within
    // a layer.
    for (float& v : x)
        v *= static_cast<float> (s.velocity) / 127.0f;
    return x;
}

// From the first sample at 2 % of the peak: that sample is the attack.
std::vector<float> fromAttack (std::vector<float> x)
{
    // An all-zero or empty sound stays as it is: the threshold 0 is met by the first sample and no
    // tail sample is below it.
    float peak = 0.0f;
    for (const float v : x)
        peak = std::max (peak, std::abs (v));
    const auto first = std::find_if (x.begin(), x.end(), [peak] (float v) { return std::abs (v) >= 0.02f * peak; });
    x.erase (x.begin(), first);
    // The release tail below -80 dB is cut.
    auto last = x.size();
    // 1e-4 of the peak amplitude is -80 dB.
    while (last > 0 && std::abs (x[last - 1]) < 1.0e-4f * peak)
        --last;
    x.resize (last);
    return x;
}

std::string fontOf (const Sound& s)
{
    return s.font.empty() ? soundFont : s.font;
}

// A name no other test process writes at the same time: ctest -j renders the
// same one-shot in several processes on a fresh build, and each moves its
// finished file into place whole.
std::string privateName (const std::string& base)
{
    // Two 32-bit draws make a clash between processes unlikely; callers rename the finished file
    // onto its real name, which replaces it in one step on POSIX.
    static std::random_device device;
    return base + ".tmp" + std::to_string (device()) + std::to_string (device());
}

// The cache key, also the file name under the cache directory: bank 128, program 0, note 36,
// velocity 100, 1 s gives gm-128-0-36-100-1000. The speech defaults (voice "sv", pitch 50, 150
// words a minute) are left out of the key.
std::string keyOf (const Sound& s)
{
    std::ostringstream k;
    if (! s.font.empty())
    {
        const auto slash = s.font.find_last_of ('/');
        // The font's file name without directory or extension prefixes keys of sounds with their
        // own font; without a slash, npos + 1 wraps to 0 and the name starts at its first
        // character.
        k << s.font.substr (slash + 1, s.font.find_last_of ('.') - slash - 1) << "-";
    }
    if (! s.sample.empty())
        k << "sample-" << s.sample << "-" << s.velocity;
    else if (! s.speech.empty())
    {
        k << "speech-" << s.speech;
        if (s.voice != "sv")
            k << "-" << s.voice;
        if (s.pitch != 50 || s.wordsPerMinute != 150)
            k << "-" << s.pitch << "-" << s.wordsPerMinute;
    }
    else
        k << "gm-" << s.bank << "-" << s.program << "-" << s.note << "-" << s.velocity << "-"
          << std::lround (s.seconds * 1000.0);
    return k.str();
}

std::string rawOf (const Sound& s)
{
    return std::string (DRAVEL_CORPUS_CACHE) + "/" + keyOf (s) + ".raw";
}

// The sound font's notes that are not cached yet, rendered by one fluidsynth
// run each font (loading a large font costs more than its notes), cut apart
// and cached one file a note.
void renderBatch (const std::vector<const Sound*>& sounds)
{
    const std::string dir = DRAVEL_CORPUS_CACHE;
    std::system (("mkdir -p '" + dir + "'").c_str());
    // Only non-speech sounds with a font of their own and no cached file are batched, grouped by
    // font; notes of the default font are rendered singly in render().
    std::map<std::string, std::vector<const Sound*>> missing;
    for (const Sound* s : sounds)
        if (s->speech.empty() && ! s->font.empty() && ! exists (rawOf (*s)))
        {
            auto& list = missing[fontOf (*s)];
            // Sounds with the same key are rendered once.
            if (std::none_of (list.begin(), list.end(), [&] (const Sound* o) { return keyOf (*o) == keyOf (*s); }))
                list.push_back (s);
        }
    for (const auto& [font, list] : missing)
    {
        if (! exists (font))
        {
            lastError() = "missing " + font + " (scripts/install-deps.sh installs it)";
            continue;
        }
        // All slots share one length, set by the longest held note.
        double held = 0.0;
        for (const Sound* s : list)
            held = std::max (held, s->seconds);
        // A one-shot keeps three seconds after its key is let go, as a
        // single render's file holds it.
        // Every note is struck on a whole thirtieth of a second, where a
        // MIDI tick (1/960 s) and the synthesiser's 64-sample block at 48 kHz
        // meet: a note then sounds the same wherever it falls in the batch.
        const double lead = 8.0 / 30.0, spacing = std::ceil ((held + 3.0) * 30.0) / 30.0 + lead;
        const std::string tmp = privateName (dir + "/batch");
        // The stream is a temporary, closed at the end of this statement, so the MIDI file is
        // complete before fluidsynth reads it.
        std::ofstream (tmp + ".mid", std::ios::binary) << midiOf (list, spacing, lead);
        // Reverb and chorus off and gain 1, so each note is the dry instrument; output is raw
        // 32-bit float stereo at 48 kHz into the private file.
        std::system (("fluidsynth -ni -q -o synth.reverb.active=0 -o synth.chorus.active=0"
                      " -o synth.dynamic-sample-loading=1 -o synth.polyphony=512 -g 1 -r 48000 -T raw -O float -F '"
                      + tmp + "' '" + font + "' '" + tmp + ".mid' >/dev/null 2>&1")
                         .c_str());
        const auto bytes = readAll (tmp);
        std::system (("rm -f '" + tmp + "' '" + tmp + ".mid'").c_str());
        // Bytes a slot: its samples times 8 bytes a stereo float frame.
        const auto segment = static_cast<size_t> (std::lround (spacing * rate)) * 8;
        // A render shorter than all its slots counts as a failure, and none of this font's notes
        // is cached.
        if (bytes.size() < segment * list.size())
        {
            lastError() = "fluidsynth failed or is missing (scripts/install-deps.sh installs it)";
            continue;
        }
        for (size_t i = 0; i < list.size(); ++i)
        {
            const std::string part = privateName (rawOf (*list[i]));
            // Each note keeps its held time plus 3 s of release, never more than a slot.
            const auto own = std::min (segment, static_cast<size_t> (std::lround ((list[i]->seconds + 3.0) * rate)) * 8);
            // From 50 ms before the note is struck: the synthesiser's own delay stays in, as in a single render.
            const auto from = i * segment + static_cast<size_t> (std::lround ((lead - 0.05) * rate)) * 8;
            std::ofstream (part, std::ios::binary)
                .write (bytes.data() + from, static_cast<long> (std::min (own, (i + 1) * segment - from)));
            // Written under a private name and renamed, so a reader finds the whole file or none.
            std::rename (part.c_str(), rawOf (*list[i]).c_str());
        }
    }
}

std::vector<float> render (const Sound& s)
{
    const std::string dir = DRAVEL_CORPUS_CACHE;
    std::system (("mkdir -p '" + dir + "'").c_str());
    const std::string base = dir + "/" + keyOf (s);
    // Speech is rendered by espeak-ng into a private file, moved onto the cached WAV only when
    // espeak-ng succeeds, then read and resampled by readWav.
    if (! s.speech.empty())
    {
        const std::string wav = base + ".wav";
        const std::string tmp = privateName (base);
        if (! exists (wav))
            std::system (("espeak-ng -v " + s.voice + " -s " + std::to_string (s.wordsPerMinute) + " -p "
                          + std::to_string (s.pitch) + " -w '" + tmp + "' '" + s.speech + "' >/dev/null 2>&1 && mv -f '" + tmp + "' '" + wav + "'")
                             .c_str());
        if (! exists (wav))
            lastError() = "espeak-ng is missing (scripts/install-deps.sh installs it)";
        return exists (wav) ? readWav (wav) : std::vector<float> {};
    }
    if (! s.sample.empty())
        return sampled (s);
    const std::string raw = base + ".raw";
    // A sound with its own font is rendered as a batch of one.
    if (! exists (raw) && ! s.font.empty())
        renderBatch ({ &s });
    // The TimGM6mb notes each by a run of their own, as the first corpus was made.
    if (! exists (raw) && exists (soundFont))
    {
        // The .mid and temporary file are removed whether fluidsynth succeeded or not; only a
        // finished render is moved onto the cache name.
        const std::string tmp = privateName (base);
        std::ofstream (tmp + ".mid", std::ios::binary) << midiOf (s);
        std::system (("fluidsynth -ni -q -o synth.reverb.active=0 -o synth.chorus.active=0 -g 1 -r 48000"
                      " -T raw -O float -F '" + tmp + "' " + soundFont + " '" + tmp + ".mid' >/dev/null 2>&1 && mv -f '"
                      + tmp + "' '" + raw + "'; rm -f '" + tmp + "' '" + tmp + ".mid'")
                         .c_str());
    }
    if (! exists (raw))
    {
        // A more specific message, from renderBatch or a missing sample, is kept.
        if (lastError().empty())
            lastError() = "fluidsynth failed or is missing (scripts/install-deps.sh installs it)";
        return {};
    }
    return readRawStereo (raw);
}

// Integer hash mixing all bits so neighbouring inputs give unrelated outputs; being deterministic,
// it makes the jitter of the loops the same on every run.
uint32_t scatter (uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    return x ^ (x >> 16);
}

float letterGain (char c)
{
    // Accent letters as gains; '.' and any other character give 0, which mixLoop skips as no hit.
    switch (c)
    {
        case 'X': return 1.0f;
        case 'x': return 0.75f;
        case 'o': return 0.5f;
        case 'g': return 0.2f;
        default: return 0.0f;
    }
}

Sound gm (int program, int note, bool kit = true, double seconds = 1.0)
{
    // With kit set, bank 128 makes `program` choose a kit; velocity is always 100.
    return { kit ? 128 : 0, program, note, 100, seconds, {} };
}

Sound said (const char* syllable, int pitch = 50, int wordsPerMinute = 150)
{
    Sound s;
    s.speech = syllable;
    s.pitch = pitch;
    s.wordsPerMinute = wordsPerMinute;
    return s;
}

Sound sung (const char* syllable, int pitch)
{
    // Sung syllables are said at 80 words a minute, slower than the default 150, so they last
    // longer.
    return said (syllable, pitch, 80);
}

// Kits of the sound font.
constexpr int standard = 0, room = 8, power = 16, tr808 = 25, jazz = 32, brush = 40;
} // namespace

std::vector<float> highPass (const std::vector<float>& x)
{
    // A 120 Hz high-pass at the corpus rate; the mix and each shot in standsOutDb go through the
    // same filter.
    return drv::butterworth (x, 120.0, true, rate);
}

const std::string& error()
{
    return lastError();
}

const std::vector<float>& oneShot (const Sound& sound)
{
    // Memoised for the process by key; references stay valid because std::map never moves its
    // nodes on insertion. A failed render is cached as empty and not tried again.
    static std::map<std::string, std::vector<float>> cache;
    const auto key = keyOf (sound);
    auto found = cache.find (key);
    if (found == cache.end())
        found = cache.emplace (key, fromAttack (render (sound))).first;
    return found->second;
}

std::vector<float> Loop::mono() const
{
    std::vector<float> m (left.size());
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = 0.5f * (left[i] + right[i]);
    return m;
}

// Ratio, in dB, of a note's own high-passed energy to everything else in the high-passed mix over
// the 10 ms after its attack; the note's part is subtracted from the mix to get the rest. Equal
// energies give 0 dB, and the 1e-12 terms keep silence finite.
float standsOutDb (const std::vector<float>& mixHigh, const std::vector<float>& shot, float gain, int64_t attack)
{
    const auto window = static_cast<size_t> (0.010 * rate);
    // Only the shot's first 10 ms is filtered, starting from silence as it does in the mix.
    const auto own = highPass (std::vector<float> (shot.begin(), shot.begin() + static_cast<long> (std::min (window, shot.size()))));
    double ownSum = 0.0, restSum = 0.0;
    for (size_t i = 0; i < window; ++i)
    {
        const size_t at = static_cast<size_t> (attack) + i;
        // A note near the end of the mix is measured over the samples that remain.
        if (at >= mixHigh.size())
            break;
        const double o = i < own.size() ? gain * own[i] : 0.0;
        ownSum += o * o;
        restSum += (mixHigh[at] - o) * (mixHigh[at] - o);
    }
    return static_cast<float> (10.0 * std::log10 ((ownSum + 1.0e-12) / (restSum + 1.0e-12)));
}

namespace
{
// The MIDI velocity a letter strikes with when the recipe plays layers.
int letterVelocity (char c)
{
    switch (c)
    {
        case 'X': return 120;
        case 'x': return 96;
        case 'o': return 72;
        case 'g': return 44;
        default: return 0;
    }
}

float energyIn (const std::vector<float>& x, int64_t from, int64_t to)
{
    double sum = 0.0;
    // Sum of squares over [from, to), clipped to the vector, so a window before the start or past
    // the end is allowed.
    for (int64_t i = std::max<int64_t> (from, 0); i < std::min<int64_t> (to, static_cast<int64_t> (x.size())); ++i)
        sum += static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
    return static_cast<float> (sum);
}
} // namespace

void prerender (const std::vector<LoopRecipe>& recipes)
{
    // Collects every sound and velocity the recipes will play, so renderBatch can render each
    // font's notes in one run before mixLoop asks oneShot for them one at a time. With layers, one
    // sound per letter of "Xxog" found in the pattern, at that letter's velocity; without, each
    // track's sound once.
    std::vector<Sound> sounds;
    for (const auto& r : recipes)
        for (const auto& t : r.tracks)
            for (const char c : r.layers ? std::string ("Xxog") : std::string ("x"))
                if (! r.layers || t.pattern.find (c) != std::string::npos)
                {
                    sounds.push_back (t.sound);
                    if (r.layers)
                        sounds.back().velocity = letterVelocity (c);
                }
    // Pointers are taken only after sounds is complete, since growing the vector moves its
    // elements.
    std::vector<const Sound*> all;
    for (const auto& s : sounds)
        all.push_back (&s);
    renderBatch (all);
}

Loop mixLoop (const LoopRecipe& recipe)
{
    Loop loop;
    loop.name = recipe.name;
    loop.bpm = recipe.bpm;
    const double sixteenth = loop.samplesPerSixteenth();
    double steps = 0.0;
    // A letter lasts 1/perBeat of a beat, 4/perBeat sixteenths; 32 letters at 4 a beat make 32
    // sixteenths. The loop is as long as its longest track.
    for (const auto& t : recipe.tracks)
        steps = std::max (steps, static_cast<double> (t.pattern.size()) * 4.0 / t.perBeat);
    // Only left is mixed; right is copied from it at the end.
    loop.left.assign (static_cast<size_t> (std::ceil (steps * sixteenth)), 0.0f);

    struct Placed
    {
        const std::vector<float>* shot;
        float gain;
        size_t track;
        size_t length; // samples sounding before a choke cuts it
    };
    std::vector<Placed> placed;
    for (size_t ti = 0; ti < recipe.tracks.size(); ++ti)
    {
        const auto& t = recipe.tracks[ti];
        for (size_t k = 0; k < t.pattern.size(); ++k)
        {
            float g = letterGain (t.pattern[k]) * t.gain;
            if (g <= 0.0f)
                continue;
            Sound sound = t.sound;
            if (recipe.layers)
            {
                sound.velocity = letterVelocity (t.pattern[k]);
                // A drummer's strokes differ a little even at one marking.
                const uint32_t h = scatter (static_cast<uint32_t> (k * 977 + ti * 31 + 5));
                // With layers, the letter sets the velocity and the gain becomes the track's gain
                // times 0.9 to 1.1, hashed from step and track so every run is the same.
                g = t.gain * static_cast<float> (0.9 + 0.2 * (h / 4294967296.0));
            }
            const auto& shot = oneShot (sound);
            if (shot.empty())
                continue;
            float peak = 0.0f;
            for (const float v : shot)
                peak = std::max (peak, std::abs (v));
            double offset = 0.0;
            double position = static_cast<double> (k) * 4.0 / t.perBeat; // in sixteenths
            if (t.perBeat == 4)
            {
                // Every odd sixteenth moves by 2·swing - 1 sixteenths: 0.5 leaves it, 0.58 delays
                // it 0.16, 0.67 delays it 0.34. The third sixteenth of each beat moves by
                // 4·beatSwing - 2.
                offset = (k % 2 == 1) ? 2.0 * recipe.swing - 1.0 : 0.0;
                if (k % 4 == 2)
                    offset = 4.0 * recipe.beatSwing - 2.0;
            }
            if (recipe.humanMs > 0.0)
            {
                const uint32_t h = scatter (static_cast<uint32_t> (k * 131 + t.sound.note * 7 + placed.size()));
                // Uniform jitter of ±humanMs milliseconds, converted to sixteenths.
                offset += (h / 4294967296.0 * 2.0 - 1.0) * recipe.humanMs * 0.001 * rate / sixteenth;
            }
            const auto at = static_cast<int64_t> (std::lround ((position + offset) * sixteenth));
            // A hit pulled before the loop start is dropped.
            if (at < 0)
                continue;
            Note n;
            n.attack = at;
            // A swung off-beat eighth may lie nearer the next sixteenth, where
            // the engine and the groove extractor count it.
            n.step = static_cast<int> (std::lround (static_cast<double> (at) / sixteenth));
            // Offset is the remainder in sixteenths, within ±0.5: a position of 1.34 gives step 1
            // and offset 0.34, and 1.6 gives step 2 and offset -0.4.
            n.offset = static_cast<double> (at) / sixteenth - n.step;
            n.role = t.role;
            n.fromKit = t.sound.bank == 128 || t.sound.kit;
            // Level is the peak the hit reaches before the final normalisation scales it with the
            // mix.
            n.level = g * peak;
            loop.notes.push_back (n);
            // placed, loop.notes and later sounding share one index until the sort below, which
            // the choke and mixing loops rely on.
            placed.push_back ({ &shot, g, ti, shot.size() });
        }
    }
    // A choked ring stops, with a 3 ms fade, where the next hat of another track strikes.
    for (size_t i = 0; i < placed.size(); ++i)
        if (recipe.tracks[placed[i].track].choked)
            for (size_t j = 0; j < placed.size(); ++j)
                if (placed[j].track != placed[i].track && recipe.tracks[placed[j].track].role == Role::hat
                    && loop.notes[j].attack > loop.notes[i].attack)
                    placed[i].length = std::min (placed[i].length, static_cast<size_t> (loop.notes[j].attack - loop.notes[i].attack));
    // The fade is applied only to a cut shot, ramping down to 0 at its last sample.
    const auto fade = static_cast<size_t> (0.003 * rate);
    // Each note's gained, possibly cut sound is kept for standsOutDb.
    std::vector<std::vector<float>> sounding (placed.size());
    for (size_t i = 0; i < placed.size(); ++i)
    {
        auto& x = sounding[i];
        x.assign (placed[i].shot->begin(), placed[i].shot->begin() + static_cast<long> (placed[i].length));
        for (auto& v : x)
            v *= placed[i].gain;
        if (placed[i].length < placed[i].shot->size())
            for (size_t k = 0; k < std::min (fade, x.size()); ++k)
                x[x.size() - 1 - k] *= static_cast<float> (k) / static_cast<float> (fade);
        const auto at = static_cast<size_t> (loop.notes[i].attack);
        // Sound past the loop's end is dropped, not wrapped.
        for (size_t k = 0; k < x.size() && at + k < loop.left.size(); ++k)
            loop.left[at + k] += x[k];
    }

    // Measured before normalisation; both ratios are independent of the scale.
    const auto mixHigh = highPass (loop.left);
    const auto window = static_cast<int64_t> (0.010 * rate);
    for (size_t n = 0; n < loop.notes.size(); ++n)
    {
        auto& note = loop.notes[n];
        note.standsOutDb = standsOutDb (mixHigh, sounding[n], 1.0f, note.attack);
        // How much the high-passed mix rises from the 10 ms before the attack to the 10 ms after
        // it.
        note.risesDb = 10.0f * std::log10 ((energyIn (mixHigh, note.attack, note.attack + window) + 1.0e-12f)
                                           / (energyIn (mixHigh, note.attack - window, note.attack) + 1.0e-12f));
    }
    // Sorted only after the measurements, since sounding keeps the order of placement.
    std::sort (loop.notes.begin(), loop.notes.end(), [] (const Note& a, const Note& b) { return a.attack < b.attack; });

    // Loud but well below the output ceiling.
    float peak = 0.0f;
    for (const float v : loop.left)
        peak = std::max (peak, std::abs (v));
    // The mix peaks at 0.5; a silent mix keeps scale 1. Note levels get the same scale, so they
    // stay in proportion to the mix.
    const float scale = peak > 0.0f ? 0.5f / peak : 1.0f;
    for (auto& v : loop.left)
        v *= scale;
    for (auto& n : loop.notes)
        n.level *= scale;
    // Both channels are the same, so mono() gives the mix back.
    loop.right = loop.left;
    return loop;
}

const std::vector<Loop>& loops()
{
    // Built on the first call only; C++11 makes that initialisation run once even with threads.
    static const std::vector<Loop> all = []
    {
        const auto kick = Role::kick;
        const auto snare = Role::snare;
        const auto hat = Role::hat;
        const auto rim = Role::rim;
        const auto tonal = Role::tonal;
        const auto ride = Role::ride;
        std::vector<LoopRecipe> recipes {
            { "house 124", 124.0, 0.5, 0.0,
              { { gm (standard, 36), kick, "X...X...X...X...X...X...X...X..." },
                { gm (standard, 42), hat, "..x.......x.......x.......x....." },
                { gm (standard, 46), ride, "......x.......x.......x.......x." },
                { gm (standard, 39), snare, "....x.......x.......x.......x..." },
                { gm (standard, 44), hat, ".o.o.o.o.o.o.o.o.o.o.o.o.o.o.o.o", 0.6f } } },
            { "two-step 130 swing 0.58", 130.0, 0.58, 0.0,
              { { gm (room, 36), kick, "X.....x...x.....X.....x....x...." },
                { gm (room, 38), snare, "....X..g....X.......X..g....X..g" },
                { gm (room, 42), hat, "xoxoxoxoxoxoxoxoxoxoxoxoxoxoxoxo" } } },
            { "boom-bap 92 swing 0.62", 92.0, 0.62, 3.0,
              { { gm (jazz, 36), kick, "X......x.x......X.....x..x......" },
                { gm (jazz, 38), snare, "....X..g....X..g....X..g....X..." },
                { gm (jazz, 42), hat, "x.x.x.x.x.xox.x.x.x.x.x.x.xox.x." },
                { gm (jazz, 37), rim, "..............g...............g." } } },
            { "808 120", 120.0, 0.5, 0.0,
              { { gm (tr808, 36), kick, "X.....X...X.....X.....X...X....." },
                { gm (tr808, 39), snare, "....X.......X.......X.......X..." },
                { gm (tr808, 42), hat, "x.xxx.xxx.xxx.xxx.xxx.xxx.xxx.xx" },
                { gm (tr808, 37), rim, "...x.....x.....x...x.....x......" },
                { gm (tr808, 75), rim, ".......o...............o........" } } },
            { "jazz 100 swing 0.67", 100.0, 0.67, 2.0,
              { { gm (brush, 36), kick, "x...............x..............." },
                { gm (jazz, 51), ride, "x...x.x.x...x.x.x...x.x.x...x.x." },
                { gm (jazz, 44), hat, "....x.......x.......x.......x..." },
                { gm (brush, 38), snare, "..g....g...g..o...g....g..g..o.." } } },
            { "fill 110 swing 0.54", 110.0, 0.54, 0.0,
              { { gm (standard, 36), kick, "X.......X.......X...........X..." },
                { gm (standard, 49), snare, "X..............................." },
                { gm (standard, 38), snare, "....X.......X.......X..x.xx.X..." },
                { gm (standard, 42), hat, "x.x.x.x.x.x.x.x.x.x.x.x........." },
                { gm (standard, 50), tonal, "........................X......." },
                { gm (standard, 47), tonal, ".........................x.X...." },
                { gm (standard, 45), tonal, "..............................X." },
                { gm (standard, 41), tonal, "...............................x" } } },
            { "stabs 120", 120.0, 0.56, 0.0,
              { { gm (power, 36), kick, "X.......X.......X.......X......." },
                { gm (0, 60, false, 0.3), tonal, "......x.......x.......x......x." },
                { gm (0, 64, false, 0.3), tonal, "......x.......x.......x......x.", 0.8f },
                { gm (0, 67, false, 0.3), tonal, "......x.......x.......x......x.", 0.8f },
                { gm (52, 69, false, 0.25), tonal, "...x...........x...x...........x" },
                { gm (33, 40, false, 0.2), tonal, "..x.....x.x.......x.....x.x....." },
                { gm (power, 42), hat, ".x...x...x...x...x...x...x...x.." } } },
            { "speech 96", 96.0, 0.5, 0.0,
              { { said ("ta"), Role::voice, "x.......x.......x.......x......." },
                { said ("ka"), Role::voice, "....x...............x..........." },
                { said ("la"), Role::voice, "............x...............x..." },
                { gm (standard, 42), hat, "..x...x...x...x...x...x...x...x." } } },
            // Pitched notes alone between the kicks: piano, fingered bass,
            // toms of another kit, a choir chord.
            { "keys 100", 100.0, 0.5, 0.0,
              { { gm (standard, 36), kick, "X.......X.......X.......X......." },
                { gm (0, 48, false, 0.4), tonal, "..x...............x............." },
                { gm (0, 60, false, 0.4), tonal, "......x...............x........." },
                { gm (0, 72, false, 0.3), tonal, "..........x...............x....." },
                { gm (33, 28, false, 0.2), tonal, "...x.........................x.." },
                { gm (33, 43, false, 0.2), tonal, "...........x...............x...." },
                { gm (room, 41), tonal, ".............x.................." },
                { gm (room, 45), tonal, "...............x.....x.........." },
                { gm (room, 48), tonal, "....................x..........x" },
                { gm (52, 60, false, 0.3), tonal, "....x.......................x..." },
                { gm (52, 64, false, 0.3), tonal, "....x.......................x...", 0.8f },
                { gm (52, 67, false, 0.3), tonal, "....x.......................x...", 0.8f } } },
            // Sung and spoken syllables over hats and claps, as vocal chops are used.
            { "chops 90 swing 0.56", 90.0, 0.56, 0.0,
              { { gm (standard, 39), snare, "........x...............x......." },
                { gm (standard, 42), hat, "....x.......x.......x.......x..." },
                { sung ("ja", 70), Role::voice, "..x............................." },
                { sung ("må", 40), Role::voice, "......x........................." },
                { sung ("nu", 85), Role::voice, "..........x....................." },
                { said ("hej"), Role::voice, "..............x................." },
                { said ("da", 30), Role::voice, "..................x............." },
                { sung ("la", 60), Role::voice, "......................x........." },
                { said ("nej", 70), Role::voice, "..........................x....." },
                { sung ("mu", 20), Role::voice, "..............................x." } } },
        };
        // Renders each font's missing notes in one run before mixLoop fetches them singly.
        prerender (recipes);
        std::vector<Loop> out;
        for (const auto& s : recipes)
            out.push_back (mixLoop (s));
        return out;
    }();
    return all;
}

const char* roleName (Role r)
{
    switch (r)
    {
        case Role::kick: return "kick";
        case Role::snare: return "snare";
        case Role::hat: return "hat";
        case Role::rim: return "rim";
        case Role::tonal: return "tonal";
        case Role::voice: return "voice";
        case Role::ride: return "ride";
    }
    // For a value outside the enumerators.
    return "?";
}

// The box a HitBox classifier should put a note of this role in; kick and ride have none and give
// -1.
int expectedBox (Role r)
{
    switch (r)
    {
        case Role::snare: return drv::boxNoise;
        case Role::hat: return drv::boxTick;
        case Role::rim: return drv::boxClick;
        case Role::tonal: return drv::boxTone;
        case Role::voice: return drv::boxVoice;
        case Role::kick:
        case Role::ride: break;
    }
    return -1;
}

void printBoxTable (const char* title, const BoxTable& t)
{
    std::printf ("%s (rows: what the note is; columns: click tick voice tone noise)\n", title);
    // Rows are indexed by Role value, and rows of roles with no expected box are left out.
    for (size_t r = 0; r < t.size(); ++r)
        if (expectedBox (static_cast<Role> (r)) >= 0)
            std::printf ("%-6s %5d %5d %5d %5d %5d\n", roleName (static_cast<Role> (r)), t[r][0], t[r][1], t[r][2], t[r][3],
                         t[r][4]);
}
} // namespace corpus
