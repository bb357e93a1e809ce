// The names by which MIDI inputs are remembered must survive re-plugging.
#include <gtest/gtest.h>

#include "platform/midi_service.h"

namespace {

TEST(PortName, DropsOnlyTheNumbersThatChangeOnReplugging)
{
    struct Case {
        MidiBackend backend;
        const char* reported;
        const char* stable;
    };
    const Case cases[] = {
        // ALSA appends "client:port"; client numbers are handed out on plugging.
        {MidiBackend::Alsa, "USB Keys:USB Keys MIDI 1 20:0", "USB Keys:USB Keys MIDI 1"},
        {MidiBackend::Alsa, "Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
        {MidiBackend::Alsa, "Pads:Pads 128:12", "Pads:Pads"},
        {MidiBackend::Alsa, "Pads:Pads MIDI 2", "Pads:Pads MIDI 2"},   // no number pair
        {MidiBackend::Alsa, "Pads:Pads 2:x", "Pads:Pads 2:x"},         // not numbers
        {MidiBackend::Alsa, "Pads:Pads :1", "Pads:Pads :1"},
        // JACK names are the owner's own and kept, numbers and all...
        {MidiBackend::Jack, "Test Keyboard:Test Keys", "Test Keyboard:Test Keys"},
        {MidiBackend::Jack, "Sequencer:out 1:2", "Sequencer:out 1:2"},
        // ...except the ALSA client number that the ALSA bridge puts in brackets.
        {MidiBackend::Jack, "a2j:USB Keys [20] (capture): USB Keys MIDI 1", "a2j:USB Keys (capture): USB Keys MIDI 1"},
        {MidiBackend::Jack, "a2j:USB Keys [A] (capture): x", "a2j:USB Keys [A] (capture): x"},
        {MidiBackend::Other, "Keys 20:0", "Keys 20:0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(midiServiceStableName(c.backend, c.reported), c.stable) << c.reported;
    }
}

}  // namespace
