/*
 * Reads JACK's transport through libjack functions looked up at run time. open loads the library,
 * resolves the entry points and joins a running server as an activated client. query calls the
 * cached jack_transport_query pointer and turns the position into seconds and, when given, bar,
 * beat and tick. close releases the client and then the library; the destructor runs it, and so
 * does the start of open.
 */
#include "platform/JackTransport.h"

#include <jack/jack.h>
#include <jack/transport.h>

#include <dlfcn.h>

namespace platform
{
namespace
{
template <typename Function>
Function* symbol (void* library, const char* name)
{
    // dlsym gives null for a missing symbol; each caller checks for it.
    return reinterpret_cast<Function*> (dlsym (library, name));
}
} // namespace

JackTransport::~JackTransport()
{
    close();
}

bool JackTransport::open (const char* clientName)
{
    close();
    // RTLD_LOCAL keeps libjack's symbols out of the global namespace; without libjack.so.0, open
    // returns false.
    library = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    auto* openClient = symbol<decltype (jack_client_open)> (library, "jack_client_open");
    auto* activate = symbol<decltype (jack_activate)> (library, "jack_activate");
    transportQuery = dlsym (library, "jack_transport_query");
    if (openClient == nullptr || activate == nullptr || transportQuery == nullptr)
    {
        // Each failure path goes through close, so a half-finished open leaves no library loaded.
        close();
        return false;
    }
    jack_status_t status {};
    // With JackNoStartServer the call fails instead of starting a server when none is running.
    client = openClient (clientName, JackNoStartServer, &status);
    if (client == nullptr || activate (static_cast<jack_client_t*> (client)) != 0)
    {
        close();
        return false;
    }
    return true;
}

void JackTransport::close()
{
    // jack_client_close is looked up here rather than cached, since close runs only on the message
    // thread.
    if (client != nullptr)
        if (auto* closeClient = symbol<decltype (jack_client_close)> (library, "jack_client_close"))
            closeClient (static_cast<jack_client_t*> (client));
    client = nullptr;
    transportQuery = nullptr;
    if (library != nullptr)
        dlclose (library);
    library = nullptr;
}

std::optional<JackTransport::State> JackTransport::query() const
{
    if (client == nullptr)
        return std::nullopt;
    jack_position_t position {};
    const auto state = reinterpret_cast<decltype (jack_transport_query)*> (transportQuery) (
        static_cast<const jack_client_t*> (client), &position);
    State result;
    result.rolling = state == JackTransportRolling;
    // Frame over frame rate: frame 96000 at 48000 Hz gives 2.0 seconds. A zero rate reports 0.
    result.seconds = position.frame_rate > 0 ? static_cast<double> (position.frame) / position.frame_rate : 0.0;
    // bbt is filled only when the valid mask includes the bar-beat-tick fields.
    if ((position.valid & JackPositionBBT) != 0)
        result.bbt = drv::BarBeatTick { position.bar, position.beat, position.tick,
                                        position.beats_per_bar, position.beat_type,
                                        position.ticks_per_beat, position.beats_per_minute };
    return result;
}
} // namespace platform
