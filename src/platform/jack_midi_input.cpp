/*
 * Feeds MIDI events from a private JACK client to a callback. Opening builds a heap record that
 * JACK's process thread reads every period, so the record is complete before activation and is
 * freed only after the client is closed.
 */
#include "platform/jack_midi_input.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <cerrno>
#include <cstdint>

#include "platform/jack_clock.h"

struct JackMidiInput {
    jack_client_t* client;
    jack_port_t* port;
    JackMidiEventCallback callback;
    void* user;
};

namespace {

int process(jack_nframes_t frames, void* data)
{
    const auto* input = static_cast<const JackMidiInput*>(data);
    void* buffer = jack_port_get_buffer(input->port, frames);
    if (!buffer) return 0;
    const std::uint32_t count = jack_midi_get_event_count(buffer);
    if (count == 0) return 0;
    // Read once, so all events of the period share one time base.
    const JackCycleTime cycle = jackCycleNow(input->client, frames);
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0) continue;
        // In a 256-frame cycle lasting 5,120,000 ns, frame 0 is timed at start + 10,000 ns, its
        // middle.
        input->callback(input->user, event.buffer, event.size, jackFrameTime(cycle, event.time));
    }
    return 0;
}

}  // namespace

JackMidiInput* jackMidiInputOpen(const char* clientName, const char* portName, const char* source,
                                 JackMidiEventCallback callback, void* user)
{
    if (!clientName || !portName || !callback) return nullptr;
    jack_status_t status;
    jack_client_t* client = jack_client_open(clientName, JackNoStartServer, &status);
    if (!client) return nullptr;
    jackClockStart();
    auto* input = new JackMidiInput{client, nullptr, callback, user};
    input->port = jack_port_register(client, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // Activation comes last because process may run at once and uses input->port; callbacks can
    // thus arrive before this function returns, even if connecting then fails.
    bool ok = input->port && jack_set_process_callback(client, process, input) == 0 && jack_activate(client) == 0;
    if (ok && source) {
        const int connected = jack_connect(client, source, jack_port_name(input->port));
        // EEXIST means the ports are already connected, which serves as well.
        ok = connected == 0 || connected == EEXIST;
    }
    if (!ok) {
        jackMidiInputClose(input);
        return nullptr;
    }
    return input;
}

void jackMidiInputClose(JackMidiInput* input)
{
    if (!input) return;
    // Once deactivated, the process callback has run for the last time.
    jack_deactivate(input->client);
    jack_client_close(input->client);
    delete input;
}
