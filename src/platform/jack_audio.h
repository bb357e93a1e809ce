#pragma once
// The sound output as a JACK client: one client "Quavermill" with a MIDI
// input port "MIDI In" and two audio output ports "out_L" and "out_R" that
// carry the same mono signal. A callback on JACK's process thread renders
// each period and reads the MIDI events of that period with their frame
// offsets. (The MIDI service's JACK inputs are platform/jack_midi_input.h.)
//
// The client is opened before it starts, so that it takes its name before
// any other client of the program (RtMidi's JACK clients get the server's
// numbered names then). Nothing here prints but the one line that says the
// server has gone away; libjack's own messages are swallowed.
#include <cstddef>
#include <cstdint>

// The MIDI input of one period, as the process callback sees it.
struct JackMidiPeriod;

struct JackMidiEvent {
    std::uint32_t frame;  // offset within the period
    const unsigned char* bytes;
    std::size_t size;
};

// How many events the period's MIDI input holds.
int jackMidiEventCount(const JackMidiPeriod* midi);
// Event index (0 <= index < count); the events come in time order. Returns
// 1, or 0 when the event cannot be read.
int jackMidiEventAt(const JackMidiPeriod* midi, int index, JackMidiEvent* event);

// The span of time, on the program's clock (platform/monotonic_clock.h),
// whose arrivals a period plays when it keeps them one period late, as the
// SDL output does: the JACK cycle before the one being processed. A message
// that arrived at `start` goes on the period's first frame, one that arrived
// just before `end` on its last; one that arrived at `end` or later waits
// for the next period. Both 0 when JACK could not say.
struct JackArrivals {
    std::int64_t start;  // ns
    std::int64_t end;    // ns
};

// Fills out with the period's frames of mono samples (they go to both output
// ports) and takes the period's MIDI input. Runs on JACK's process thread:
// it must not allocate, lock, wait or touch a file.
using JackPeriodCallback = void (*)(void* user, const JackMidiPeriod* midi, const JackArrivals* arrivals, float* out,
                                    int frames);

// Opens the client clientName (or, when the server already has a client of
// that name, the numbered name the server gives) and registers its ports,
// without starting a server. Returns 1, or 0 when no server runs or the
// client cannot be set up; nothing is left open then, and nothing is printed.
int jackAudioOpen(const char* clientName, JackPeriodCallback callback, void* user);
// The server's sample rate in Hz; 0 when no client is open.
int jackAudioSampleRate();
// The client's full name as the server knows it; empty when none is open.
const char* jackAudioClientName();
// Starts the callback and connects out_L and out_R to the first two physical
// playback ports, where there are any. Returns 1, or 0 when the server would
// not start the client.
int jackAudioStart();
// Stops and closes the client. When this returns the callback is not running
// and will not be called again. Harmless when nothing is open.
void jackAudioClose();
// Whether the server has gone away (shut down, or thrown the client out)
// since jackAudioOpen. When it happens, one line on standard error says so;
// the program runs on without sound.
int jackAudioServerGone();
