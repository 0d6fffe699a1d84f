#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct FakePlayHead : juce::AudioPlayHead
{
    bool answers = true;
    juce::Optional<double> bpm;
    juce::Optional<double> ppq;
    bool isPlaying = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! answers)
            return {};
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (isPlaying);
        return info;
    }
};

void runBlock (DravelProcessor& p, int channels, int frames)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

juce::AudioProcessor::BusesLayout layout (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
} // namespace

TEST (Processor, FixedHostAnswers)
{
    DravelProcessor p;
    EXPECT_EQ (p.getName(), "DRAVEL");
    EXPECT_EQ (p.getTailLengthSeconds(), 6.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getNumPrograms(), 1);
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (5), juce::String());
    EXPECT_EQ (p.getParameters().size(), 37);
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] {
        { Set::stereo(), Set::stereo(), true },     { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },      { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },  { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::create5point1(), false },
    };
    DravelProcessor p;
    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (layout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

// The reported latency is the real delay: an impulse comes out exactly that
// many samples later, on the same sample in both bands and at every mix.
TEST (Processor, ReportedLatencyPutsAnImpulseOnItsOwnSample)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const float mix : { 0.0f, 0.5f, 1.0f })
        {
            DravelProcessor p;
            for (const auto& [id, value] : { std::pair { "dravel", 0.0f }, { "mix", mix }, { "ut", 0.0f }, { "avfrost", 0.0f } })
                p.parameterTree().getParameter (id)->setValueNotifyingHost (
                    p.parameterTree().getParameterRange (id).convertTo0to1 (value));
            p.setRateAndBufferSizeDetails (rate, 512);
            p.prepareToPlay (rate, 512);
            const int latency = p.getLatencySamples();
            EXPECT_EQ (latency, (int) std::lround (0.04 * rate) + (int) std::lround (0.01 * rate) - 2 + 64) << rate;

            const int at = 3000, total = at + latency + 2048;
            juce::AudioBuffer<float> stream (2, total);
            stream.clear();
            stream.setSample (0, at, 0.5f);
            stream.setSample (1, at, 0.5f);
            juce::MidiBuffer midi;
            for (int start = 0; start < total; start += 512)
            {
                juce::AudioBuffer<float> block (stream.getArrayOfWritePointers(), 2, start, std::min (512, total - start));
                p.processBlock (block, midi);
            }
            int loudest = 0;
            for (int i = 0; i < total; ++i)
                if (std::abs (stream.getSample (0, i)) > std::abs (stream.getSample (0, loudest)))
                    loudest = i;
            EXPECT_EQ (loudest - latency, at) << rate << " Hz, mix " << mix;
            EXPECT_GT (stream.getSample (0, at + latency), 0.45f) << rate << " Hz, mix " << mix;
        }
}

TEST (Processor, ClockFromThePlayHead)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        bool hasHead, answers;
        juce::Optional<double> bpm, ppq;
        bool hostPlaying;
        double wantBpm;
        double wantPos; // negative: the processor's own counter (starts at 0)
        bool wantPlaying;
    };
    const Case cases[] {
        { "no play head", false, false, {}, {}, false, 124.0, -1.0, true },
        { "head without position", true, false, {}, {}, false, 124.0, -1.0, true },
        { "tempo and position, stopped", true, true, 200.0, 16.0, false, 200.0, 16.0, false },
        { "position only, playing", true, true, {}, 8.0, true, 124.0, 8.0, true },
        { "position only, stopped", true, true, {}, 8.0, false, 124.0, 8.0, false },
        { "neither, host says stopped", true, true, {}, {}, false, 124.0, -1.0, true },
        { "tempo 20 clamps to 40", true, true, 20.0, 0.0, true, 40.0, 0.0, true },
        { "tempo 400 clamps to 300", true, true, 400.0, 0.0, true, 300.0, 0.0, true },
        // Values no real host sends count as not sent.
        { "tempo NaN", true, true, nan, 8.0, false, 124.0, 8.0, false },
        { "tempo infinite", true, true, inf, 8.0, false, 124.0, 8.0, false },
        { "position NaN", true, true, 200.0, nan, false, 200.0, -1.0, false },
        { "position -infinite", true, true, 200.0, -inf, false, 200.0, -1.0, false },
        { "position 1e39", true, true, 200.0, 1e39, false, 200.0, -1.0, false },
        { "both NaN, host says stopped", true, true, nan, nan, false, 124.0, -1.0, true },
    };
    for (const auto& c : cases)
    {
        DravelProcessor p;
        FakePlayHead head;
        head.answers = c.answers;
        head.bpm = c.bpm;
        head.ppq = c.ppq;
        head.isPlaying = c.hostPlaying;
        p.setPlayHead (c.hasHead ? &head : nullptr);
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
        runBlock (p, 2, 512);

        const double start = c.wantPos < 0.0 ? 0.0 : c.wantPos;
        EXPECT_DOUBLE_EQ (p.getEngine().bpm.load(), c.wantBpm) << c.what;
        EXPECT_EQ (p.getEngine().playing.load(), c.wantPlaying) << c.what;
        EXPECT_NEAR (p.getBeatClock(), start + c.wantBpm * 512 / 60.0 / 48000.0, 1e-12) << c.what;
        p.setPlayHead (nullptr);
    }
}

TEST (Processor, BeatClockAdvancesWithoutAHostAndStopsOnEmptyBlocks)
{
    DravelProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    runBlock (p, 2, 512);
    EXPECT_NEAR (p.getBeatClock(), 0.022044, 1e-6);
    runBlock (p, 2, 0);
    EXPECT_NEAR (p.getBeatClock(), 0.022044, 1e-6);
    runBlock (p, 1, 5000);
    EXPECT_NEAR (p.getBeatClock(), 124.0 * 5512 / 60.0 / 48000.0, 1e-9);
}

TEST (Processor, FillsParamsFromTheTreeEveryBlock)
{
    DravelProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 64);
    p.prepareToPlay (48000.0, 64);
    auto set = [&p] (const char* id, float real) {
        auto* param = p.parameterTree().getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (real));
    };
    set ("ut", -24.0f);
    set ("slingakanal", 3.0f);
    set ("fras", 2.0f);
    set ("kast_brus", 1.0f);
    runBlock (p, 2, 64);
    EXPECT_NEAR (p.getParams().outGain, 0.0631f, 1e-4f);
    EXPECT_EQ (p.getParams().loopChannel, 2);
    EXPECT_EQ (p.getParams().phraseBars, 16);
    EXPECT_TRUE (p.getParams().kastBox[4]);
}

TEST (Processor, ReadViewDeliversTheSnapshotAfterABlock)
{
    DravelProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 480);
    p.prepareToPlay (48000.0, 480);
    runBlock (p, 2, 480);
    int calls = 0;
    p.readView ([&] (const drv::View& v) {
        ++calls;
        const double bps = 124.0 / 60.0 / 48000.0;
        EXPECT_NEAR (v.beat, (480 - p.getLatencySamples()) * bps, 1e-5);
    });
    EXPECT_EQ (calls, 1);
}

TEST (Processor, ClockStaysFiniteWhenTheHostPreparesWithoutAnnouncingItsRate)
{
    DravelProcessor p;
    p.prepareToPlay (48000.0, 256);
    runBlock (p, 1, 256);
    runBlock (p, 2, 256);
    EXPECT_TRUE (std::isfinite (p.getBeatClock()));
    EXPECT_NEAR (p.getBeatClock(), 124.0 * 512 / 60.0 / 48000.0, 1e-9);
}

TEST (Processor, OfflineRenderingNeverOpensTheLoopBus)
{
    DravelProcessor offline;
    offline.setNonRealtime (true);
    offline.setRateAndBufferSizeDetails (48000.0, 512);
    offline.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (offline.getEngine().loopBus.hasMapping());

    DravelProcessor live;
    live.setRateAndBufferSizeDetails (48000.0, 512);
    live.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (live.getEngine().loopBus.hasMapping());
}

TEST (Processor, UndoBringsBackThePreviousCustomGroove)
{
    DravelProcessor p;
    auto* dna = p.parameterTree().getParameter ("dna");
    const float dnaBefore = dna->getValue();
    drv::DnaPattern first {}, second {};
    first.offset[2] = 0.25f;
    second.offset[2] = -0.5f;

    p.useCustomGroove (first);
    p.useCustomGroove (second);
    EXPECT_EQ (p.getCustomGroove().offset[2], -0.5f);

    p.angra();
    EXPECT_TRUE (p.hasUserGroove());
    EXPECT_EQ (p.getCustomGroove().offset[2], 0.25f);
    EXPECT_EQ (dna->convertFrom0to1 (dna->getValue()), 7.0f);

    p.angra();
    EXPECT_FALSE (p.hasUserGroove());
    EXPECT_EQ (dna->getValue(), dnaBefore);
}

// One block with an impossible play head must not poison the blocks after it,
// nor survive a new prepareToPlay.
TEST (Processor, AnInsaneClockInOneBlockLeavesLaterOutputFinite)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        double bpm, ppq;
    };
    const Case cases[] {
        { "position NaN", 124.0, nan }, { "position +inf", 124.0, inf }, { "position -inf", 124.0, -inf },
        { "position 1e39", 124.0, 1e39 }, { "position -1e300", 124.0, -1e300 }, { "tempo NaN", nan, 16.0 },
    };
    for (const auto& c : cases)
    {
        for (const int channels : { 2, 1 })
        {
            DravelProcessor p;
            auto* dravel = p.parameterTree().getParameter ("dravel");
            dravel->setValueNotifyingHost (1.0f);
            FakePlayHead head;
            head.isPlaying = true;
            p.setPlayHead (&head);
            p.setRateAndBufferSizeDetails (48000.0, 512);
            p.prepareToPlay (48000.0, 512);

            juce::AudioBuffer<float> buffer (channels, 512);
            juce::MidiBuffer midi;
            double beat = 0.0;
            bool allFinite = true;
            for (int block = 0; block < 200; ++block)
            {
                if (block == 120)
                    p.prepareToPlay (48000.0, 512);
                const bool insane = block == 40;
                head.bpm = insane ? c.bpm : 124.0;
                head.ppq = insane ? c.ppq : beat;
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (ch, i, 0.5f * std::sin (0.03f * static_cast<float> (block * 512 + i) * (ch + 1)));
                p.processBlock (buffer, midi);
                beat += 124.0 * 512 / 60.0 / 48000.0;
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 512; ++i)
                        allFinite = allFinite && std::isfinite (buffer.getSample (ch, i));
            }
            EXPECT_TRUE (allFinite) << c.what << ", " << channels << " channel(s)";
            EXPECT_TRUE (std::isfinite (p.getBeatClock())) << c.what;
            p.setPlayHead (nullptr);
        }
    }
}

namespace
{
// A host that dates each block as a given host does: by its input, or (as
// Ardour does for a latent plug-in) by where its output will be heard.
struct DatingPlayHead : juce::AudioPlayHead
{
    drv::BlockDating dating = drv::BlockDating::byInput;
    double bpm = 124.0, rate = 48000.0;
    int latency = 0;
    juce::int64 frame = 0; // the timeline position of the block's first input sample

    juce::Optional<PositionInfo> getPosition() const override
    {
        const auto dated = dating == drv::BlockDating::byOutput ? frame - latency : frame;
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (bpm * (double) dated / 60.0 / rate);
        info.setIsPlaying (true);
        return info;
    }
};

// A straight sixteenth click train through "909 SHUFFLE", every other family
// held still: the hits the groove leaves alone and the ones it moves.
std::vector<drv::HitMark> shuffleMarks (drv::BlockDating hostDating, drv::BlockDating assumed)
{
    DravelProcessor p;
    const std::pair<const char*, float> settings[] {
        { "dravel", 1.0f }, { "dna", 1.0f }, { "svang", 1.0f }, { "mangd", 1.0f }, { "stoka", 0.0f },
        { "band", 0.0f }, { "tonhojd", 0.0f }, { "tid", 0.0f }, { "filter", 0.0f }, { "kast", 0.0f },
        { "rum", 0.0f }, { "isbildning", 0.0f }, { "avfrost", 0.0f }, { "ut", 0.0f },
    };
    for (const auto& [id, value] : settings)
        p.parameterTree().getParameter (id)->setValueNotifyingHost (
            p.parameterTree().getParameterRange (id).convertTo0to1 (value));
    p.setBlockDating (assumed);
    const double rate = 48000.0, bpm = 124.0;
    p.setRateAndBufferSizeDetails (rate, 512);
    p.prepareToPlay (rate, 512);

    DatingPlayHead head;
    head.dating = hostDating;
    head.latency = p.getLatencySamples();
    p.setPlayHead (&head);

    const double perSixteenth = rate * 60.0 / bpm / 4.0;
    const int total = (int) (24 * perSixteenth);
    juce::AudioBuffer<float> stream (2, total);
    stream.clear();
    for (int s = 4; s < 20; ++s)
        for (int i = 0; i < 300; ++i)
        {
            const double t = i / rate;
            const auto x = (float) (0.8 * std::sin (2.0 * M_PI * 1000.0 * t) * std::exp (-t / 0.0015));
            for (int c = 0; c < 2; ++c)
                stream.setSample (c, (int) std::lround (s * perSixteenth) + i, x);
        }
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += 512)
    {
        head.frame = start;
        juce::AudioBuffer<float> block (stream.getArrayOfWritePointers(), 2, start, std::min (512, total - start));
        p.processBlock (block, midi);
    }
    p.setPlayHead (nullptr);

    std::vector<drv::HitMark> marks;
    p.readView ([&] (const drv::View& v) {
        for (const auto& m : v.hits)
            if (m.strength > 0.0f && m.ghost == 0)
                marks.push_back (m);
    });
    return marks;
}
} // namespace

// Where each host's position lands the input: (host, reported beat) to the
// beat of the block's first input sample.
TEST (Processor, HostDatingPutsTheInputOnTheTimeline)
{
    const double rate = 48000.0, bpm = 124.0;
    const int latency = 2462;
    const double late = latency * bpm / 60.0 / rate; // the latency in beats
    using drv::KnownHost;
    const struct
    {
        KnownHost host;
        double reported, input;
    } cases[] {
        { KnownHost::ardour, 16.0, 16.0 + late }, { KnownHost::ardour, -0.1, -0.1 + late },
        { KnownHost::mixbus, 16.0, 16.0 + late }, { KnownHost::carla, 16.0, 16.0 },
        { KnownHost::reaper, 16.0, 16.0 },        { KnownHost::bitwig, 16.0, 16.0 },
        { KnownHost::other, 16.0, 16.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (drv::inputBeatPosition (c.reported, drv::datingOf (c.host), latency, bpm, rate), c.input)
            << (int) c.host;

    // Through the processor: its beat clock after one block starts from the input's beat.
    DravelProcessor p;
    p.setBlockDating (drv::BlockDating::byOutput);
    p.setRateAndBufferSizeDetails (rate, 512);
    p.prepareToPlay (rate, 512);
    FakePlayHead head;
    head.bpm = bpm;
    head.ppq = 16.0;
    head.isPlaying = true;
    p.setPlayHead (&head);
    runBlock (p, 2, 512);
    p.setPlayHead (nullptr);
    EXPECT_NEAR (p.getBeatClock(), 16.0 + (p.getLatencySamples() + 512) * bpm / 60.0 / rate, 1e-9);
}

// In a host that dates blocks by their output, a straight click train through
// "909 SHUFFLE" moves only the off-beat sixteenths once the processor knows
// the host's way; taking the position as the input's would misplace the grid.
TEST (Processor, ShuffleGridIsRightUnderEitherHostDating)
{
    for (const auto dating : { drv::BlockDating::byInput, drv::BlockDating::byOutput })
    {
        const auto marks = shuffleMarks (dating, dating);
        ASSERT_GE (marks.size(), 14u);
        for (const auto& m : marks)
        {
            const auto sixteenth = std::lround (m.beat * 4.0f);
            EXPECT_NEAR (m.beat * 4.0f, (float) sixteenth, 0.1f);
            EXPECT_NEAR (m.shift, sixteenth % 2 == 1 ? 0.04f : 0.0f, 3e-3f) << "sixteenth " << sixteenth;
        }
    }
    const auto wrong = shuffleMarks (drv::BlockDating::byOutput, drv::BlockDating::byInput);
    ASSERT_FALSE (wrong.empty());
    EXPECT_GT (std::abs (wrong[0].beat * 4.0f - (float) std::lround (wrong[0].beat * 4.0f)), 0.3f);
}
