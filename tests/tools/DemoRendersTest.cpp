// make demo's renders, made by its own script, and every claim the dial
// renders' notes make measured in the files: the kick left in place while
// the hats move, the tape moving the timing, a throw's echo at the delay the
// note names, the room ringing on after the loop, a sixteenth frozen and
// repeated where the note says. A family is measured against the same render
// with that family turned off.

#include "TempFolder.h"
#include "tools/RenderRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace
{
using Signal = std::vector<float>;
constexpr double rate = 48000.0, bpm = 124.0;
constexpr double sixteenth = 60.0 / bpm / 4.0 * rate; // samples

struct Note
{
    juce::String file, options, text;
};

Signal monoOf (const juce::File& file)
{
    double fileRate = 0.0;
    const auto audio = rendertest::readWav (file, fileRate);
    Signal mono (static_cast<size_t> (audio.getNumSamples()));
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            mono[static_cast<size_t> (i)] += audio.getSample (c, i) / static_cast<float> (audio.getNumChannels());
    return mono;
}

// A second-order Butterworth section, high- or low-pass.
Signal filtered (const Signal& x, double cutoff, bool highPass)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * cutoff / rate, cw = std::cos (w);
    const double alpha = std::sin (w) / std::sqrt (2.0), a0 = 1.0 + alpha;
    const double b0 = (highPass ? (1.0 + cw) : (1.0 - cw)) / 2.0 / a0, b1 = (highPass ? -(1.0 + cw) : (1.0 - cw)) / a0;
    const double a1 = -2.0 * cw / a0, a2 = (1.0 - alpha) / a0;
    Signal y (x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double v = b0 * x[i] + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x[i], y2 = y1, y1 = v;
        y[i] = static_cast<float> (v);
    }
    return y;
}

// Normalised correlation of a[from, from + n) with b[from - lag, from - lag + n).
double correlation (const Signal& a, const Signal& b, long from, long n, long lag)
{
    double ab = 0, aa = 0, bb = 0;
    for (long i = std::max (from, lag); i < from + n && i < (long) a.size() && i - lag < (long) b.size(); ++i)
    {
        const double x = a[(size_t) i], y = b[(size_t) (i - lag)];
        ab += x * y, aa += x * x, bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt (aa * bb) : 0.0;
}

// The lag in [lo, hi] at which b best matches a over the window.
long bestLag (const Signal& a, const Signal& b, long from, long n, long lo, long hi)
{
    long best = lo;
    double top = -2.0;
    for (long lag = lo; lag <= hi; ++lag)
        if (const double c = correlation (a, b, from, n, lag); c > top)
            top = c, best = lag;
    return best;
}

double rmsDb (const Signal& x, long from, long n)
{
    double sum = 0;
    for (long i = from; i < from + n && i < (long) x.size(); ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return 10.0 * std::log10 (sum / (double) n + 1e-30);
}

Signal minus (const Signal& a, const Signal& b)
{
    Signal d (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        d[i] = a[i] - (i < b.size() ? b[i] : 0.0f);
    return d;
}

class DemoRenders : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const auto build = juce::File (DRAVEL_RENDER_EXE).getParentDirectory().getParentDirectory();
        folder = std::make_unique<testfiles::TempFolder>();
        const auto run = rendertest::runProgram ({ "bash", DRAVEL_DEMO_SCRIPT, build.getFullPathName(),
                                                   folder->dir.getFullPathName() });
        printed = run.output;
        demoExit = run.exitCode;
        juce::StringArray lines;
        folder->dir.getChildFile ("NOTES.txt").readLines (lines);
        for (const auto& line : lines)
            if (const auto fields = juce::StringArray::fromTokens (line, "\t", ""); fields.size() == 3)
                notes[fields[0]] = { fields[0], fields[1], fields[2] };
    }
    static void TearDownTestSuite() { folder.reset(); }

    static juce::File file (const juce::String& name) { return folder->dir.getChildFile (name); }

    // The note's render again with one family off (extra options appended).
    static Signal without (const Note& note, const juce::StringArray& extra)
    {
        auto args = juce::StringArray { file ("demo-loop.wav").getFullPathName(), file ("ref.wav").getFullPathName(),
                                        "--bpm", "124" };
        args.addTokens (note.options, " ", "");
        args.addArray (extra);
        const auto run = rendertest::runRender (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return monoOf (file ("ref.wav"));
    }

    static const Note& noteFor (const char* name)
    {
        EXPECT_EQ (notes.count (name), 1u) << name << " has no note:\n" << printed;
        return notes[name];
    }

    static inline std::unique_ptr<testfiles::TempFolder> folder;
    static inline std::map<juce::String, Note> notes;
    static inline juce::String printed;
    static inline int demoExit = -1;
};
} // namespace

TEST_F (DemoRenders, EveryFileIsWrittenAndHasItsNote)
{
    ASSERT_EQ (demoExit, 0) << printed;
    EXPECT_EQ (notes.size(), 10u) << printed;
    for (const auto& [name, note] : notes)
    {
        EXPECT_TRUE (file (name).existsAsFile()) << name;
        EXPECT_TRUE (printed.contains (name + ": " + note.text)) << name;
    }
}

TEST_F (DemoRenders, SwingMovesTheHatsAndLeavesTheKick)
{
    const auto& note = noteFor ("dial-30.wav");
    ASSERT_TRUE (note.text.contains ("hats and snares pulled toward the groove") && note.text.contains ("the kick where it was"));
    const auto in = monoOf (file ("demo-loop.wav")), out = monoOf (file ("dial-30.wav"));
    const auto inLow = filtered (in, 90.0, false), outLow = filtered (out, 90.0, false);
    const auto inHigh = filtered (in, 3000.0, true), outHigh = filtered (out, 3000.0, true);

    // Each kick's low band lies where the input's does, give or take the
    // crossover's constant bass delay; each sixteenth's hat is found where it moved to.
    std::vector<long> kickLags, hatLags;
    for (int beat = 0; beat < 32; ++beat)
        kickLags.push_back (bestLag (outLow, inLow, (long) (4 * beat * sixteenth), 4800, -100, 720));
    for (int step = 0; step < 128; ++step)
        hatLags.push_back (bestLag (outHigh, inHigh, (long) (step * sixteenth), 1200, -960, 960));
    const auto [kickLo, kickHi] = std::minmax_element (kickLags.begin(), kickLags.end());
    EXPECT_LE (*kickHi - *kickLo, 48) << "kicks moved against each other by more than 1 ms";
    EXPECT_LE (std::abs (*kickHi), 480) << "the bass lags by more than 10 ms";
    const auto moved = std::count_if (hatLags.begin(), hatLags.end(), [] (long lag) { return std::abs (lag) >= 96; });
    EXPECT_GE (moved, 32) << "fewer than a quarter of the hats moved by 2 ms or more";
}

TEST_F (DemoRenders, TapeMovesTheTiming)
{
    const auto& note = noteFor ("dial-60.wav");
    ASSERT_TRUE (note.text.contains ("tape") && note.text.contains ("move the hats back and forth"));
    const auto out = filtered (monoOf (file ("dial-60.wav")), 3000.0, true);
    const auto still = filtered (without (note, { "--set", "band=0", "--set", "tonhojd=0", "--set", "tid=0" }), 3000.0, true);
    long lo = 0, hi = 0;
    for (int step = 0; step < 128; step += 2)
    {
        const long lag = bestLag (out, still, (long) (step * sixteenth), 2400, -240, 240);
        lo = std::min (lo, lag), hi = std::max (hi, lag);
    }
    EXPECT_LE (lo, -10) << "the tape never pulls the hats earlier";
    EXPECT_GE (hi, 10) << "the tape never pushes the hats later";
}

TEST_F (DemoRenders, ThrowsEchoAtTheNotedDelay)
{
    const auto& note = noteFor ("dial-95.wav");
    ASSERT_TRUE (note.text.contains ("dub throws of single hits echoing"));
    const double noted = note.text.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (" ms)", false, false).getDoubleValue();
    ASSERT_GT (noted, 50.0);
    const auto out = monoOf (file ("dial-95.wav"));
    const auto dry = without (note, { "--set", "kast=0" });
    const auto echoes = filtered (minus (out, dry), 2000.0, true), source = filtered (dry, 2000.0, true);
    const auto n = (long) echoes.size();
    EXPECT_GT (rmsDb (echoes, 0, n), rmsDb (source, 0, n) - 30.0) << "the throws are not plainly audible";

    // The echoes are copies of hits at the noted delay: they match the dry
    // render there far better than at the loop's other spacings or a few ms
    // off the delay (the hats there are other noise).
    const auto delay = (long) std::lround (noted * rate / 1000.0);
    double atDelay = 0.0, elsewhere = 0.0;
    long found = 0;
    for (long lag = delay - 48; lag <= delay + 48; ++lag)
        if (const double c = correlation (echoes, source, 0, n, lag); c > atDelay)
            atDelay = c, found = lag;
    std::vector<long> others;
    for (const int steps : { 1, 2, 4, 5 })
        for (long lag = (long) (steps * sixteenth) - 48; lag <= (long) (steps * sixteenth) + 48; lag += 4)
            others.push_back (lag);
    for (long off = 240; off <= 960; off += 8)
        others.insert (others.end(), { delay - off, delay + off });
    for (const long lag : others)
        elsewhere = std::max (elsewhere, correlation (echoes, source, 0, n, lag));
    EXPECT_NEAR (found, delay, 24) << "the echo is not at " << noted << " ms";
    EXPECT_GT (atDelay, 2.0 * elsewhere);
}

TEST_F (DemoRenders, TheRoomRingsOnAfterTheLoop)
{
    const auto& note = noteFor ("dial-95.wav");
    ASSERT_TRUE (note.text.contains ("room ringing on after the loop stops"));
    const auto out = monoOf (file ("dial-95.wav"));
    const auto room = minus (out, without (note, { "--set", "rum=0" }));
    const auto loopEnd = (long) monoOf (file ("demo-loop.wav")).size();
    EXPECT_GT (rmsDb (room, 0, loopEnd), rmsDb (out, 0, loopEnd) - 26.0) << "the room is faint under the loop";
    EXPECT_GT (rmsDb (room, loopEnd + 12000, 24000), -50.0) << "the room's tail is faint";
}

TEST_F (DemoRenders, IcingRepeatsASixteenthWhereTheNoteSays)
{
    const auto& note = noteFor ("dial-95.wav");
    ASSERT_TRUE (note.text.contains ("icing repeating a sixteenth near the end of bars 4 and 8"));
    const auto out = filtered (monoOf (file ("dial-95.wav")), 1000.0, true);
    const auto in = filtered (monoOf (file ("demo-loop.wav")), 1000.0, true);
    const auto length = (long) sixteenth;
    // How closely a sixteenth repeats the one before it, at the best place in
    // the last beat of the bar.
    const auto repeated = [&] (const Signal& x, int bar) {
        double best = 0.0;
        for (long t = (long) ((16 * bar - 4) * sixteenth); t < (long) (16 * bar * sixteenth); t += 48)
            for (long lag = length - 2; lag <= length + 2; ++lag)
                best = std::max (best, correlation (x, x, t, length, lag));
        return best;
    };
    for (const int bar : { 4, 8 })
    {
        EXPECT_GT (repeated (out, bar), 0.8) << "bar " << bar;
        EXPECT_LT (repeated (in, bar), 0.5) << "bar " << bar << ": the loop itself repeats";
    }
}
