// The MIDI service of the plugin's window: none. Inside a host, MIDI reaches
// the sound through the host's routing and the plugin's MIDI input, so the
// window lists no inputs and opens none (its panels show no devices lamp and
// no learn); the MIDI input manager it shares with the program finds nothing
// to open here.
#include "platform/midi_service.h"

int midiServiceListInputs(MidiServicePort*, int) { return 0; }

MidiServiceInput* midiServiceOpenInput(int, MidiMessageCallback, void*) { return nullptr; }

MidiServiceInput* midiServiceOpenOwnInput(MidiMessageCallback, void*) { return nullptr; }

const char* midiServiceOwnPortName() { return "host"; }

void midiServiceCloseInput(MidiServiceInput*) {}

std::string midiServiceStableName(MidiBackend, const std::string& reported) { return reported; }
