// JACK's transport as the standalone reads it, against a dummy JACK server of
// the test's own (skipped where jackd cannot start).

#include "platform/JackTransport.h"

#include <jack/jack.h>
#include <jack/transport.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Eventually.h"

namespace
{
using testwait::eventually;

// A timebase master at 140 BPM in 4/4, as a sequencer would be.
void stateBarBeatTick (jack_transport_state_t, jack_nframes_t, jack_position_t* pos, int, void*)
{
    if (pos->frame_rate == 0)
        return; // before the server states its rate there is no position to give
    const double beats = pos->frame / static_cast<double> (pos->frame_rate) * 140.0 / 60.0;
    pos->valid = static_cast<jack_position_bits_t> (pos->valid | JackPositionBBT);
    pos->beats_per_bar = 4.0f;
    pos->beat_type = 4.0f;
    pos->ticks_per_beat = 1920.0;
    pos->beats_per_minute = 140.0;
    pos->bar = static_cast<int32_t> (beats / 4.0) + 1;
    pos->beat = static_cast<int32_t> (std::fmod (beats, 4.0)) + 1;
    pos->tick = static_cast<int32_t> ((beats - std::floor (beats)) * 1920.0);
    pos->bar_start_tick = 0.0;
}

// A dummy-driver server under a name of its own, so no running JACK is touched.
struct DummyJack
{
    std::string name = "dravel-test-" + std::to_string (getpid());
    pid_t server = -1;
    jack_client_t* client = nullptr;

    bool start()
    {
        setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
        server = fork();
        if (server == 0)
        {
            // The server dies with the test, even one that aborts, and keeps off the
            // test's output, which the test runner reads until every writer is gone.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            if (const int quiet = open ("/dev/null", O_WRONLY); quiet >= 0)
            {
                dup2 (quiet, STDOUT_FILENO);
                dup2 (quiet, STDERR_FILENO);
                close (quiet);
            }
            execlp ("jackd", "jackd", "--no-realtime", "-n", name.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
                    static_cast<char*> (nullptr));
            _exit (127);
        }
        return server > 0 && eventually ([this] {
            client = jack_client_open ("dravel-test-master", JackNoStartServer, nullptr);
            return client != nullptr;
        });
    }

    ~DummyJack()
    {
        if (client != nullptr)
            jack_client_close (client);
        if (server > 0)
        {
            kill (server, SIGTERM);
            waitpid (server, nullptr, 0);
        }
        // What the server leaves in shared memory carries its name.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator ("/dev/shm", error))
            if (entry.path().filename().string().find (name) != std::string::npos)
                std::filesystem::remove (entry.path(), error);
        unsetenv ("JACK_DEFAULT_SERVER");
    }
};
} // namespace

TEST (JackTransport, FollowsTheServersTransportAndItsBarsBeatsAndTicks)
{
    platform::JackTransport transport;
    setenv ("JACK_DEFAULT_SERVER", "dravel-no-such-server", 1);
    EXPECT_FALSE (transport.open ("DRAVEL clock")) << "joined a server that is not there";
    EXPECT_FALSE (transport.query());

    DummyJack jack;
    if (! jack.start())
        GTEST_SKIP() << "no dummy JACK server could start here";
    ASSERT_TRUE (transport.open ("DRAVEL clock"));
    ASSERT_TRUE (transport.query());
    EXPECT_FALSE (transport.query()->rolling);
    EXPECT_FALSE (transport.query()->bbt);

    ASSERT_EQ (jack_activate (jack.client), 0);
    ASSERT_EQ (jack_set_timebase_callback (jack.client, 0, stateBarBeatTick, nullptr), 0);
    jack_transport_locate (jack.client, 2 * 48000);
    jack_transport_start (jack.client);
    ASSERT_TRUE (eventually ([&] { return transport.query()->rolling && transport.query()->bbt.has_value(); }));
    const auto state = *transport.query();
    EXPECT_GE (state.seconds, 2.0);
    const auto quarters = drv::quartersOf (*state.bbt);
    ASSERT_TRUE (quarters);
    EXPECT_DOUBLE_EQ (quarters->bpm, 140.0);
    EXPECT_NEAR (quarters->beats, state.seconds * 140.0 / 60.0, 0.05);

    jack_transport_stop (jack.client);
    EXPECT_TRUE (eventually ([&] { return ! transport.query()->rolling; }));
    transport.close();
    EXPECT_FALSE (transport.query());
}
