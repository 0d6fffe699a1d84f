// Exporting a whole 20-minute GULD recording at 48 kHz as the timeline's WAV
// button does, once on its own and once while a simulated audio thread keeps
// capturing 512-frame blocks at real-time pace, and that thread alone for
// comparison. "audioGapMs" is the longest time between two of its blocks: the
// export takes no lock, so only the scheduler, not the export, can stretch it
// beyond the 10.7 ms block period.

#include "guld/GuldExport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int twentyMinutes = 2;

trb::GuldRecorder& fullRecording()
{
    static trb::GuldRecorder recorder;
    if (recorder.capacity == 0)
    {
        recorder.prepare (rate, twentyMinutes);
        for (uint64_t f = 0; f < recorder.capacity; ++f)
            recorder.capture (0.5f * std::sin (0.0131f * static_cast<float> (f % 48000)),
                              0.5f * std::sin (0.0173f * static_cast<float> (f % 48000)), true);
    }
    return recorder;
}

juce::File benchFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dravel-guld-bench");
    folder.createDirectory();
    return folder;
}

void exportWav (benchmark::State& state, bool withAudioThread, bool exporting)
{
    auto& recorder = fullRecording();
    const auto folder = benchFolder();
    std::atomic<bool> running { withAudioThread };
    std::atomic<double> longestGap { 0.0 };
    std::thread audio;
    if (withAudioThread)
        audio = std::thread ([&] {
            using clock = std::chrono::steady_clock;
            const auto period = std::chrono::duration<double> (512 / rate);
            auto last = clock::now();
            auto next = last;
            while (running)
            {
                for (int i = 0; i < 512; ++i)
                    recorder.capture (0.25f, -0.25f, true);
                const auto now = clock::now();
                longestGap = std::max (longestGap.load(), std::chrono::duration<double, std::milli> (now - last).count());
                last = now;
                next += std::chrono::duration_cast<clock::duration> (period);
                std::this_thread::sleep_until (next);
            }
        });

    uint64_t frames = 0;
    for (auto _ : state)
    {
        const uint64_t written = recorder.written.load();
        frames = trb::keptPart (recorder, written - recorder.capacity, written).size();
        if (! exporting)
        {
            std::this_thread::sleep_for (std::chrono::seconds (2));
            continue;
        }
        const auto result = trb::exportGuldWav (recorder, written - recorder.capacity, written, folder, "DRAVEL");
        if (! result.written())
            state.SkipWithError ("export failed");
        result.file.deleteFile();
    }
    running = false;
    if (audio.joinable())
        audio.join();
    folder.deleteRecursively();

    state.counters["minutes"] = static_cast<double> (frames) / rate / 60.0;
    if (withAudioThread)
        state.counters["audioGapMs"] = longestGap.load();
}
} // namespace

BENCHMARK_CAPTURE (exportWav, alone, false, true)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (exportWav, whileRecording, true, true)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
// The same audio thread for 2 s with no export: its gaps on this machine's load alone.
BENCHMARK_CAPTURE (exportWav, recordingOnly, true, false)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();

BENCHMARK_MAIN();
