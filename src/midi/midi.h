#pragma once
// The MIDI protocol: the context a MIDI input drives (the synthesizer, the
// device list and the connection as the input manager keeps them, MIDI learn
// and the controller bindings), the decoding of incoming messages and the
// bindings. Opening devices is the input manager's (midi_input/midi_input.h).
#include <cstdint>

#include "midi/controller.h"
#include "synth/param_taper.h"

struct Synth;
struct MidiInbox;

constexpr int kMaxMidiDevices = 16;
constexpr int kMidiNameSize = 64;

struct MidiDevice {
    int id;    // input number of the latest scan (see platform/midi_service.h)
    int port;  // always 0: every listed input is one port
    char name[kMidiNameSize];
};

// One controller's binding. The main thread rewrites target, min, max and
// controlId while the MIDI thread may be applying them, so they are published
// as one unit under a sequence count: `sequence` is odd while they are being
// rewritten and changes with every rewrite, and the MIDI thread reads them
// again until it has seen the same even count before and after. A message thus
// always pairs a target with its own range, never with the range of the
// control that the controller drove before or drives next.
struct CcBinding {
    int bound;      // flag, published last (release) and read first (acquire)
    float* target;  // the parameter this controller sets, a field of the synth
    float min;      // value at controller value 0
    float max;      // value at controller value 127
    int controlId;  // on-screen control the binding belongs to
    Taper taper;    // the control's taper: min..max is travelled along it
    int sequence;   // even while the fields above are whole
};

struct MidiContext {
    void* handle;  // the open input of the MIDI service; null when none
    Synth* synth;
    int connectedId;    // -1 when none
    int connectedPort;  // 0 while connected, -1 when none
    MidiDevice devices[kMaxMidiDevices];
    int deviceCount;
    int learnArmed;  // atomic exchange only
    int learnedCc;   // atomic exchange only; -1 when none
    // The latest program change not yet taken by the main thread's frame:
    // program n as n + 1, 0 when none (so a zero-filled context has none).
    // Atomic exchange only: the decoder records, the frame takes.
    int programRequest;
    CcBinding ccMap[kCcCount];
    // The program's own input port, open from start-up to shutdown beside
    // the connected device; null when it could not be opened or when the
    // JACK audio client carries it (MidiOwnPort::AudioClient).
    void* ownInput;
    // Where the MIDI service's messages go when a renderer of the program
    // places them at their frames itself (the JACK audio client): they wait
    // there with their times. Null: each goes to midiHandleMessage as it
    // arrives. Set before any input opens.
    MidiInbox* inbox;
    // Controllers whose binding this instance changed (learned) since the
    // bindings were last replaced or cleared: what a save writes over the
    // mapping file as it is on disk. Main thread only.
    unsigned char ccEdited[kCcCount];
};

int midiInit(MidiContext* ctx, Synth* synth);
// Controller bindings. Main thread only; the MIDI thread applies them while
// they change, so every change here is published whole.
// Binds controller cc (0..127) to target over min..max for the control
// controlId, replacing whatever cc drove before. For a control that edits a
// sound parameter, min and max are held as a value from a file is
// (paramHold), so no controller value leaves what the engine plays; the
// controller then moves along the parameter's taper (synth/param_taper.h)
// restricted to min..max, other controls linearly.
void midiBindController(MidiContext* ctx, int cc, float* target, float min, float max, int controlId);
// Leaves every controller unbound, and none counted as changed (ccEdited):
// the bindings are replaced or cleared, not edited one by one.
void midiUnbindAll(MidiContext* ctx);
// Leaves controller cc unbound (an undone learn of a controller that was free).
void midiUnbindController(MidiContext* ctx, int cc);

// Decodes one short message, packed as status + data1 * 256 + data2 * 65536:
// notes go to the synthesizer's note events, pitch bend to its pitchBend, a
// control change to MIDI learn and to the parameter bound to it. A controller
// that no binding takes does what a player expects of it: 64 is the sustain
// pedal (64 and up hold), 120 all sound off, 121 resets the controllers
// (pitch bend to the centre, pedal up), 123 to 127 all notes off. A program
// change only records its number in programRequest (a later one replaces one
// not taken yet); the main thread loads the patch. Runs on the
// MIDI service's threads for every message of the open input and of the own
// input port, possibly on two threads at once: it takes no lock, and
// everything it touches is safe for several callers (the note-event queue
// takes many producers, the learn hand-over and the controller writes are
// atomic).
//
// `time` is when the message arrived (see synthNoteOn), given to the note
// events it makes (notes, the pedal, all notes off and all sound off), so
// that the renderer places them at the sample that time falls on; 0 puts
// them on the next sample rendered, for a caller that renders itself. Pitch
// bend and bound controllers write their value at once, whatever the time:
// the engine reads them as it renders, and the voices other than the
// template take a bound parameter only when the frame loop copies it to
// them.
void midiHandleMessage(MidiContext* ctx, unsigned int packed, std::int64_t time = 0);
