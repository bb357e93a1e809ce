#pragma once
// MIDI input from the operating system's MIDI services. This is the only part
// of the program that talks to RtMidi; the MIDI input manager (src/midi_input) works
// on what it offers here and knows nothing of the library behind it.
//
// Numbering. A listing walks every backend compiled into RtMidi in the order
// RtMidi reports them (on Linux: ALSA sequencer, then JACK) and, within each,
// its input ports in their current order, less the program's own input port
// (midiServiceOpenOwnInput), which is no device. The inputs found make one combined
// list, and an input's `id` is its index in that list at the time of the
// listing; `port` is always 0, since every entry is already one port. The
// listing is remembered (backend, port index, name) until the next one.
//
// Opening takes an `id` of the latest listing. Port indexes within a backend
// shift whenever a device comes or goes, so the open looks again: the entry's
// remembered port index is used if the port there still has the same name,
// otherwise the first port of that backend with that name; when there is none,
// the open fails. An open input is independent of later listings: a new
// listing may give other numbers to the same devices, while the open input
// stays open on the device it was opened on.
//
// Messages. Whatever a backend hands over is read as MIDI reads its byte
// stream (midi/byte_splitter.h): a system exclusive message ends at its F7
// or at the next status byte, whichever comes first, so one that never ends
// leaves the input listening. On JACK the inputs are JACK clients of the
// program's own (platform/jack_midi_input.h); RtMidi only lists the ports.
//
// All functions run on the main thread. Nothing here prints: RtMidi's own
// error reports and those of the ALSA and JACK client libraries are swallowed,
// and a backend whose service is not running simply lists nothing.
#include <cstdint>
#include <string>

constexpr int kMidiServiceNameSize = 64;

struct MidiServicePort {
    int id;    // index in the combined list of this listing
    int port;  // always 0
    char name[kMidiServiceNameSize];  // stable name (see midiServiceStableName), cut to 63 bytes
};

// Receives each short message of an open input, packed as
// status + data1 * 256 + data2 * 65536, on the MIDI service's own thread
// (JACK's process thread for a JACK input), with the time it arrived
// (platform/monotonic_clock.h). A JACK input's message is timed at its
// event's frame in the JACK period (platform/jack_clock.h), which lies up to
// one period after the moment the period is processed.
using MidiMessageCallback = void (*)(void* user, unsigned int packed, std::int64_t time);

struct MidiServiceInput;

// Lists the MIDI inputs of every backend into out, at most maxCount of them.
// Returns the number listed.
int midiServiceListInputs(MidiServicePort* out, int maxCount);

// Opens input id of the latest listing and starts delivering its messages to
// callback (system exclusive, MIDI time code, timing clock and active
// sensing are not delivered). The program receives it through a port
// "Device In" of its client "Quavermill". Returns null when the input cannot
// be opened.
MidiServiceInput* midiServiceOpenInput(int id, MidiMessageCallback callback, void* user);

// Opens the program's own input port, which other programs (a sequencer, a
// patchbay) connect to: client "Quavermill", port "MIDI In", on every backend
// whose service runs (ALSA sequencer, JACK), and starts delivering its
// messages to callback as for a device. It is never listed among the inputs.
// Returns null when no backend could open it. Close it with
// midiServiceCloseInput.
MidiServiceInput* midiServiceOpenOwnInput(MidiMessageCallback callback, void* user);

// The own input port's name as other programs see it: "Quavermill:MIDI In"
// (a second instance's may be numbered by JACK; this name stays).
const char* midiServiceOwnPortName();

// Stops and closes an input. When this returns, the callback is not running
// and will not be called again for it. Null is allowed.
void midiServiceCloseInput(MidiServiceInput* input);

enum class MidiBackend { Alsa, Jack, Other };

// The name by which a port is remembered: what the backend reports, less the
// numbers that change when a device is unplugged and plugged in again.
std::string midiServiceStableName(MidiBackend backend, const std::string& reported);
