// Voice allocation and note events.
//
// Note-ons and note-offs may arrive on any thread. They only queue an event;
// the renderer applies the queue before computing each sample, so a voice's
// running state is only ever written by the audio thread and a note event can
// never be overwritten by an envelope step computed before it.
#include <cmath>

#include "synth/envelope.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

namespace {

float noteFrequency(int note)
{
    const float exponent = static_cast<float>(note - 69) / 12.0f;
    return 440.0f * static_cast<float>(std::pow(2.0, static_cast<double>(exponent)));
}

// The first free voice, else the next one in the round-robin steal order.
Voice& chooseVoice(Synth* synth)
{
    for (Voice& v : synth->voices) {
        if (!loadShared(v.active)) return v;
    }
    const std::uint32_t steal = loadShared(synth->nextVoice);
    storeShared(synth->nextVoice, steal + 1u);
    return synth->voices[steal % kVoiceCount];
}

void startNote(Synth* synth, int note)
{
    Voice& v = chooseVoice(synth);
    storeShared(v.note, note);
    storeShared(v.frequency, noteFrequency(note));
    storeShared(v.filter.lowState, 0.0f);
    storeShared(v.filter.bandState, 0.0f);
    envelopeNoteOn(&v.ampEnv);
    envelopeNoteOn(&v.modEnv);
    // Published last: other threads that see the voice busy also see the
    // note it plays.
    std::atomic_ref<int>(v.active).store(1, std::memory_order_release);
}

void releaseNote(Synth* synth, int note)
{
    for (Voice& v : synth->voices) {
        if (loadShared(v.active) && loadShared(v.note) == note) {
            envelopeNoteOff(&v.ampEnv);
            envelopeNoteOff(&v.modEnv);
        }
    }
}

}  // namespace

void synthNoteOn(Synth* synth, int note)
{
    noteEventPush(&synth->events, NoteEvent{NOTE_EVENT_ON, note});
}

void synthNoteOff(Synth* synth, int note)
{
    noteEventPush(&synth->events, NoteEvent{NOTE_EVENT_OFF, note});
}

void synthApplyEvents(Synth* synth)
{
    NoteEvent ev;
    while (noteEventPop(&synth->events, &ev)) {
        switch (ev.kind) {
        case NOTE_EVENT_ON: startNote(synth, ev.note); break;
        case NOTE_EVENT_OFF: releaseNote(synth, ev.note); break;
        case NOTE_EVENT_RESET_TEMPLATE: synthResetTemplateState(synth); break;
        case NOTE_EVENT_RESET_LOADED: synthApplyLoadedReset(synth); break;
        default: break;
        }
    }
}

int synthEventsPending(const Synth* synth)
{
    // A producer has claimed a cell the renderer has not taken yet (it may
    // still be filling it in; synthApplyEvents then finds nothing this time).
    return loadShared(synth->events.tail) != synth->events.head;
}
