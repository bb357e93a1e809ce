#include "platform/jack_audio.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/jack_clock.h"

struct JackMidiPeriod {
    void* buffer;  // the MIDI port's buffer for this period
};

namespace {

constexpr const char* kMidiInName = "MIDI In";
constexpr const char* kLeftName = "out_L";
constexpr const char* kRightName = "out_R";

jack_client_t* gClient = nullptr;
jack_port_t* gMidiIn = nullptr;
jack_port_t* gLeft = nullptr;
jack_port_t* gRight = nullptr;
JackPeriodCallback gCallback = nullptr;
void* gUser = nullptr;
// Reset only by an open that reaches a server; jackAudioClose leaves it as it is.
std::atomic<int> gServerGone{0};

// The line said when the server goes away, built in the shutdown callback,
// which may use async-signal-safe calls only.
char gGoneLine[256];

void swallowJackMessage(const char*) {}

// The span of time whose arrivals the period being processed plays: the
// cycle before it, which ends where this one starts. For the first cycle,
// and one after a break in JACK's timing, the same length before it.
JackArrivals arrivalsBefore(const JackCycleTime& now)
{
    static JackCycleTime last{0, 0, 0};  // the process thread's only
    JackArrivals arrivals{0, 0};
    if (now.start > 0) {
        if (last.start > 0 && last.end == now.start) {
            arrivals = {last.start, last.end};
        } else {
            arrivals = {now.start - (now.end - now.start), now.start};
        }
    }
    last = now;
    return arrivals;
}

int process(jack_nframes_t frames, void*)
{
    auto* left = static_cast<float*>(jack_port_get_buffer(gLeft, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(gRight, frames));
    const JackMidiPeriod midi{jack_port_get_buffer(gMidiIn, frames)};
    const JackArrivals arrivals = arrivalsBefore(jackCycleNow(gClient, frames));
    gCallback(gUser, &midi, &arrivals, left, static_cast<int>(frames));
    std::memcpy(right, left, frames * sizeof(float));
    return 0;
}

// Appends text to gGoneLine at *at, control characters made spaces.
void appendLine(std::size_t* at, const char* text)
{
    // The index stops at 254 at the latest, so the newline onShutdown adds still fits in the 256
    // bytes. A very long reason therefore cuts off the text after it, not the newline.
    for (; *text && *at < sizeof gGoneLine - 2; ++text) {
        const auto c = static_cast<unsigned char>(*text);
        gGoneLine[(*at)++] = c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    }
}

// JACK's thread, when the server shuts down, dies or throws the client out:
// said once, with write(2), the program going on without sound.
void onShutdown(jack_status_t, const char* reason, void*)
{
    // The exchange lets just the first call since the last open write the line.
    if (gServerGone.exchange(1) != 0) return;
    std::size_t at = 0;
    appendLine(&at, "Quavermill: the JACK server has gone away");
    if (reason && *reason) {
        appendLine(&at, " (");
        appendLine(&at, reason);
        appendLine(&at, ")");
    }
    appendLine(&at, "; no sound until Quavermill is started again");
    gGoneLine[at++] = '\n';
    const ssize_t written = write(STDERR_FILENO, gGoneLine, at);
    (void)written;
}

void connectToPlayback()
{
    // Playback ports take sound in, so JACK counts them as inputs. The list ends with a null
    // entry, so playback[1] may be read only once playback[0] is known to exist; with a single
    // port, out_R stays unconnected.
    const char** playback =
        jack_get_ports(gClient, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    if (!playback) return;
    if (playback[0]) {
        jack_connect(gClient, jack_port_name(gLeft), playback[0]);
        if (playback[1]) jack_connect(gClient, jack_port_name(gRight), playback[1]);
    }
    jack_free(playback);
}

}  // namespace

int jackMidiEventCount(const JackMidiPeriod* midi)
{
    return midi && midi->buffer ? static_cast<int>(jack_midi_get_event_count(midi->buffer)) : 0;
}

int jackMidiEventAt(const JackMidiPeriod* midi, int index, JackMidiEvent* event)
{
    if (!midi || !midi->buffer || index < 0) return 0;
    jack_midi_event_t raw;
    // A negative index was refused above, as the cast would make it huge; one past the last event
    // makes this call fail.
    if (jack_midi_event_get(&raw, midi->buffer, static_cast<std::uint32_t>(index)) != 0) return 0;
    event->frame = raw.time;
    // Points into the port's buffer, not to a copy, so the bytes must be used or copied within the
    // period.
    event->bytes = raw.buffer;
    event->size = raw.size;
    return 1;
}

int jackAudioOpen(const char* clientName, JackPeriodCallback callback, void* user)
{
    if (gClient || !callback) return gClient ? 1 : 0;
    jack_set_error_function(swallowJackMessage);
    jack_set_info_function(swallowJackMessage);
    jack_status_t status;
    gClient = jack_client_open(clientName, JackNoStartServer, &status);
    if (!gClient) return 0;
    jackClockStart();
    gCallback = callback;
    gUser = user;
    gServerGone.store(0);
    gMidiIn = jack_port_register(gClient, kMidiInName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    gLeft = jack_port_register(gClient, kLeftName, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    gRight = jack_port_register(gClient, kRightName, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!gMidiIn || !gLeft || !gRight || jack_set_process_callback(gClient, process, nullptr) != 0) {
        jackAudioClose();
        return 0;
    }
    jack_on_info_shutdown(gClient, onShutdown, nullptr);
    return 1;
}

int jackAudioSampleRate() { return gClient ? static_cast<int>(jack_get_sample_rate(gClient)) : 0; }

const char* jackAudioClientName() { return gClient ? jack_get_client_name(gClient) : ""; }

int jackAudioStart()
{
    if (!gClient || jack_activate(gClient) != 0) return 0;
    // JACK connects ports of an active client only, hence after jack_activate. A failed connection
    // does not fail the start.
    connectToPlayback();
    return 1;
}

void jackAudioClose()
{
    if (!gClient) return;
    // Closing deactivates first: the process callback has then returned for
    // good. A server that has gone away leaves only the client's memory.
    jack_client_close(gClient);
    // Cleared only after the close, since process reads these variables without checking them.
    gClient = nullptr;
    gMidiIn = gLeft = gRight = nullptr;
    gCallback = nullptr;
    gUser = nullptr;
}

int jackAudioServerGone() { return gServerGone.load(); }
