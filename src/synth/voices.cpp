// Voice allocation and note events.
//
// Note-ons and note-offs may arrive on any thread. They only queue an event;
// the renderer applies the queue before computing each sample, so a voice's
// running state is only ever written by the audio thread and a note event can
// never be overwritten by an envelope step computed before it. A note-off or
// a reset that finds the queue full waits in its pending set (note_events.h)
// and is applied right after the events queued before it.
#include <cmath>
#include <cstdint>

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

void releaseVoice(Voice& v)
{
    envelopeNoteOff(&v.ampEnv);
    envelopeNoteOff(&v.modEnv);
}

void releaseNote(Synth* synth, int note)
{
    for (Voice& v : synth->voices) {
        if (loadShared(v.active) && loadShared(v.note) == note) releaseVoice(v);
    }
}

// Releases every busy voice whose note is marked in the set.
void releaseMarked(Synth* synth, const std::uint32_t (&marked)[kNoteCount / 32])
{
    for (Voice& v : synth->voices) {
        if (!loadShared(v.active)) continue;
        const int note = loadShared(v.note);
        if (note >= 0 && note < kNoteCount && (marked[note / 32] >> (note % 32) & 1u)) releaseVoice(v);
    }
}

void applyEvent(Synth* synth, const NoteEvent& ev)
{
    switch (ev.kind) {
    case NOTE_EVENT_ON: startNote(synth, ev.note); break;
    case NOTE_EVENT_OFF: releaseNote(synth, ev.note); break;
    case NOTE_EVENT_RESET_TEMPLATE: synthResetTemplateState(synth); break;
    case NOTE_EVENT_RESET_LOADED: synthApplyLoadedReset(synth); break;
    default: break;
    }
}

}  // namespace

// Notes outside 0..127 are ignored, so that every note a voice plays has its
// place in the pending release set.
void synthNoteOn(Synth* synth, int note)
{
    if (note < 0 || note >= kNoteCount) return;
    noteEventPost(&synth->events, NoteEvent{NOTE_EVENT_ON, note});
}

void synthNoteOff(Synth* synth, int note)
{
    if (note < 0 || note >= kNoteCount) return;
    noteEventPost(&synth->events, NoteEvent{NOTE_EVENT_OFF, note});
}

std::uint32_t synthDroppedNoteOns(const Synth* synth) { return noteEventDroppedNoteOns(&synth->events); }

void synthApplyEvents(Synth* synth)
{
    NoteEventQueue* q = &synth->events;
    NoteEvent ev;
    while (noteEventPop(q, &ev)) applyEvent(synth, ev);

    // What did not fit in the queue came after everything queued before it.
    NotePending pending;
    if (!noteEventTakePending(q, &pending)) return;
    while (!noteEventReached(q, pending.until) && noteEventPop(q, &ev)) applyEvent(synth, ev);
    if (!noteEventReached(q, pending.until)) {
        // An earlier event is claimed but not yet written: try again on the
        // next sample.
        noteEventRestorePending(q, pending);
        return;
    }
    if (pending.flags & NOTE_PENDING_RELEASE) releaseMarked(synth, pending.release);
    if (pending.flags & NOTE_PENDING_RESET_TEMPLATE) synthResetTemplateState(synth);
    if (pending.flags & NOTE_PENDING_RESET_LOADED) synthApplyLoadedReset(synth);
}

int synthEventsPending(const Synth* synth)
{
    // A producer has claimed a cell the renderer has not taken yet (it may
    // still be filling it in; synthApplyEvents then finds nothing this time),
    // or something waits in the pending set: the same first look that
    // noteEventTakePending takes.
    return loadShared(synth->events.tail) != synth->events.head || loadShared(synth->events.pending) != 0;
}
