#pragma once
// JACK's transport, read through a client of its own that has no ports.
//
// libjack is loaded at run time, as the framework loads it for its JACK
// device, so nothing links against it and a machine without JACK loses only
// this. open and close on the message thread while no audio thread queries;
// query from any thread (jack_transport_query is real-time safe).

#include "standalone/ClockLogic.h"

#include <optional>

namespace platform
{
class JackTransport
{
public:
    JackTransport() = default;
    ~JackTransport();
    JackTransport (const JackTransport&) = delete;
    JackTransport& operator= (const JackTransport&) = delete;

    // Joins the running JACK server (never starts one); false when there is
    // no libjack or no server.
    bool open (const char* clientName);
    void close();
    bool isOpen() const { return client != nullptr; }

    struct State
    {
        bool rolling = false;
        double seconds = 0.0; // the transport's frame in seconds
        std::optional<drv::BarBeatTick> bbt; // when a timebase master states it
    };
    std::optional<State> query() const;

private:
    void* library = nullptr;
    void* client = nullptr;
    void* transportQuery = nullptr; // looked up once: dlsym may lock, the audio thread must not

};
} // namespace platform
