// Voice allocation and note events.
//
// Note-ons and note-offs may arrive on any thread. They only queue an event;
// the renderer applies the queue before computing each sample, so a voice's
// running state is only ever written by the audio thread and a note event can
// never be overwritten by an envelope step computed before it. A note-off or
// a reset that finds the queue full waits in its pending set (note_events.h)
// and is applied right after the events queued before it. An event with a
// time waits for the sample its time falls on (block_time.h), and holds back
// everything queued after it until then.
#include <cmath>
#include <cstdint>

#include "synth/block_time.h"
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

bool bitOf(const std::uint32_t (&set)[kNoteCount / 32], int note) { return (set[note / 32] >> (note % 32)) & 1u; }

void setKey(Synth* synth, int note, bool down)
{
    std::uint32_t& word = synth->keysDown[note / 32];
    const std::uint32_t bit = 1u << (note % 32);
    word = down ? (word | bit) : (word & ~bit);
}

void startNote(Synth* synth, int note, int velocity)
{
    setKey(synth, note, true);
    Voice& v = chooseVoice(synth);
    v.heldByPedal = 0;
    storeShared(v.velocity, velocity);
    storeShared(v.note, note);
    storeShared(v.frequency, noteFrequency(note));
    storeShared(v.filter.lowState, 0.0f);
    storeShared(v.filter.bandState, 0.0f);
    // A free voice starts without the band-limiting corrections its last
    // note left (a voice taken over while it sounds keeps them: its
    // waveform goes on).
    if (!loadShared(v.active)) {
        for (Oscillator& o : v.osc) {
            for (float& c : o.blepCarry) c = 0.0f;
        }
    }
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

// What a note-off does to a voice playing its note: releases it, or, while
// the pedal is down, leaves it to the pedal.
void keyUp(Synth* synth, Voice& v)
{
    if (synth->sustainPedal) {
        v.heldByPedal = 1;
    } else {
        releaseVoice(v);
    }
}

void releaseNote(Synth* synth, int note)
{
    setKey(synth, note, false);
    for (Voice& v : synth->voices) {
        if (loadShared(v.active) && loadShared(v.note) == note) keyUp(synth, v);
    }
}

// Releases every busy voice whose note is marked in the set.
void releaseMarked(Synth* synth, const std::uint32_t (&marked)[kNoteCount / 32])
{
    for (int note = 0; note < kNoteCount; ++note) {
        if (bitOf(marked, note)) setKey(synth, note, false);
    }
    for (Voice& v : synth->voices) {
        if (!loadShared(v.active)) continue;
        const int note = loadShared(v.note);
        if (note >= 0 && note < kNoteCount && bitOf(marked, note)) keyUp(synth, v);
    }
}

// Lifting the pedal releases what it held whose key is up; a key struck
// again meanwhile keeps its note until its own note-off.
void setPedal(Synth* synth, bool down)
{
    synth->sustainPedal = down ? 1 : 0;
    if (down) return;
    for (Voice& v : synth->voices) {
        if (!v.heldByPedal) continue;
        v.heldByPedal = 0;
        const int note = loadShared(v.note);
        const bool keyDown = note >= 0 && note < kNoteCount && bitOf(synth->keysDown, note);
        if (loadShared(v.active) && !keyDown) releaseVoice(v);
    }
}

void allNotesOff(Synth* synth)
{
    for (std::uint32_t& word : synth->keysDown) word = 0;
    for (Voice& v : synth->voices) {
        if (loadShared(v.active)) keyUp(synth, v);
    }
}

void allSoundOff(Synth* synth)
{
    for (Voice& v : synth->voices) {
        v.heldByPedal = 0;
        envelopeSilence(&v.ampEnv);
        envelopeSilence(&v.modEnv);
        storeShared(v.active, 0);
    }
    synth->sustainPedal = 0;
}

void applyEvent(Synth* synth, const NoteEvent& ev)
{
    switch (ev.kind) {
    case NOTE_EVENT_ON: startNote(synth, ev.note, ev.velocity); break;
    case NOTE_EVENT_OFF: releaseNote(synth, ev.note); break;
    case NOTE_EVENT_RESET_TEMPLATE: synthResetTemplateState(synth); break;
    case NOTE_EVENT_RESET_LOADED: synthApplyLoadedReset(synth); break;
    case NOTE_EVENT_PEDAL: setPedal(synth, ev.note != 0); break;
    case NOTE_EVENT_ALL_NOTES_OFF: allNotesOff(synth); break;
    case NOTE_EVENT_ALL_SOUND_OFF: allSoundOff(synth); break;
    default: break;
    }
}

}  // namespace

// Notes outside 0..127 are ignored, so that every note a voice plays has its
// place in the pending release set.
void synthNoteOn(Synth* synth, int note, int velocity, std::int64_t time)
{
    if (note < 0 || note >= kNoteCount) return;
    if (velocity < 1) velocity = 1;
    if (velocity > 127) velocity = 127;
    noteEventPost(&synth->events, NoteEvent{NOTE_EVENT_ON, note, velocity, time});
}

void synthNoteOff(Synth* synth, int note, std::int64_t time)
{
    if (note < 0 || note >= kNoteCount) return;
    noteEventPost(&synth->events, NoteEvent{NOTE_EVENT_OFF, note, 0, time});
}

std::uint32_t synthDroppedNoteOns(const Synth* synth) { return noteEventDroppedNoteOns(&synth->events); }

void synthSustainPedal(Synth* synth, int down, std::int64_t time)
{
    noteEventPost(&synth->events, NoteEvent{NOTE_EVENT_PEDAL, down != 0 ? 1 : 0, 0, time});
}

void synthAllNotesOff(Synth* synth, std::int64_t time)
{
    noteEventPost(&synth->events, NoteEvent{NOTE_EVENT_ALL_NOTES_OFF, 0, 0, time});
}

void synthAllSoundOff(Synth* synth, std::int64_t time)
{
    noteEventPost(&synth->events, NoteEvent{NOTE_EVENT_ALL_SOUND_OFF, 0, 0, time});
}

int synthNextEventSample(Synth* synth, const BlockTime& block, int at)
{
    NoteEvent ev;
    if (noteEventPeek(&synth->events, &ev)) return blockSampleOf(block, ev.time, at);
    // Nothing ready in the queue: due now is the pending set, or a cell a
    // producer is still writing (looked at again on the next sample).
    return synthEventsPending(synth) ? at : kNoEventWaiting;
}

namespace {

// Applies the queue's ready events that are due by sample `at`, in order, and
// no further than position *until when it is given. Returns the sample the
// first event not yet due waits for (it holds back every later one), or
// kNoEventWaiting when none waits.
int applyDue(Synth* synth, const BlockTime& block, int at, const std::uint32_t* until)
{
    NoteEventQueue* q = &synth->events;
    NoteEvent ev;
    while ((!until || !noteEventReached(q, *until)) && noteEventPeek(q, &ev)) {
        const int due = blockSampleOf(block, ev.time, at);
        if (due > at) return due;
        noteEventPop(q, &ev);
        applyEvent(synth, ev);
    }
    return kNoEventWaiting;
}

}  // namespace

int synthApplyDueEvents(Synth* synth, const BlockTime& block, int at)
{
    NoteEventQueue* q = &synth->events;
    // The oldest event holds back the rest, and the pending set with them:
    // all of it came later.
    int waits = applyDue(synth, block, at, nullptr);
    if (waits != kNoEventWaiting) return waits;

    // What did not fit in the queue came after everything queued before it.
    NotePending pending;
    if (!noteEventTakePending(q, &pending)) return kNoEventWaiting;
    waits = applyDue(synth, block, at, &pending.until);
    if (waits != kNoEventWaiting) {
        noteEventRestorePending(q, pending);
        return waits;
    }
    if (!noteEventReached(q, pending.until)) {
        // An earlier event is claimed but not yet written: try again on the
        // next sample.
        noteEventRestorePending(q, pending);
        return kNoEventWaiting;
    }
    // Releases before the pedal: whichever order they came in, nothing is
    // left sounding that the player let go of.
    if (pending.flags & NOTE_PENDING_RELEASE) releaseMarked(synth, pending.release);
    if (pending.flags & NOTE_PENDING_ALL_NOTES_OFF) allNotesOff(synth);
    if (pending.flags & NOTE_PENDING_ALL_SOUND_OFF) allSoundOff(synth);
    if (pending.flags & NOTE_PENDING_PEDAL_LIFTED) setPedal(synth, false);
    if (pending.flags & NOTE_PENDING_PEDAL) setPedal(synth, pending.pedal == 2);
    if (pending.flags & NOTE_PENDING_RESET_TEMPLATE) synthResetTemplateState(synth);
    if (pending.flags & NOTE_PENDING_RESET_LOADED) synthApplyLoadedReset(synth);
    // Events queued meanwhile may have a time still to come; one due already
    // (it came while the others were applied) is taken before the next
    // sample, as anything that arrives while the block renders.
    const int next = synthNextEventSample(synth, block, at);
    return next > at ? next : kNoEventWaiting;
}

void synthApplyEvents(Synth* synth)
{
    // A block without a time: every event is due now.
    synthApplyDueEvents(synth, BlockTime{0, 0.0f, 0}, 0);
}
