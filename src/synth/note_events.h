#pragma once
// A fixed-size, lock-free queue of note events from any number of producer
// threads to the one renderer thread.
//
// Each cell carries a sequence number that says whose turn it is: a producer
// may fill cell (pos mod N) when its sequence equals pos, and publishes it by
// setting pos + 1 (release); the consumer takes it when it sees pos + 1
// (acquire) and frees it for the next lap with pos + N. The sequence is stored
// relative to the cell's index, so an all-zero queue (static storage) is
// already a valid empty queue.
//
// The queue may fill up: a keyboard's "all notes off" burst sends 2048
// note-offs at once, faster than the renderer, which drains the queue only
// while it computes a block. What must not be lost then is kept in a
// pending set beside the queue (noteEventPost): a note-off marks its note in
// a 128-bit release set, a reset or an all-notes-off or all-sound-off sets a
// flag, the sustain pedal leaves its last state. The renderer applies the
// pending set once it has applied every event queued before the overflow
// (noteEventTakePending), so a pending release never overtakes the note-on
// it ends. A note-on that does not fit is dropped and counted. Events that
// enter the queue after an overflow, before the renderer has caught up, are
// applied before the pending set, so a note-on arriving in that short window
// for a note whose release is pending is released along with it.
//
// An event may carry the time it arrived (NoteEvent::time), so that the
// renderer can place it at the sample that time falls on rather than at the
// next one it computes. Events are still applied in the order they were
// queued: one that waits for its sample holds back every event behind it,
// and the pending set too. What goes into the pending set loses its time.
#include <atomic>
#include <cstdint>

constexpr int kNoteCount = 128;  // MIDI notes 0..127

enum NoteEventKind : std::int32_t {
    NOTE_EVENT_ON = 1,
    NOTE_EVENT_OFF = 2,
    // Puts the template voice's envelopes to idle (patch reset).
    NOTE_EVENT_RESET_TEMPLATE = 3,
    // Restarts the LFOs and clears the template voice's filter memory, so a
    // freshly loaded patch starts cleanly (envelopes keep running).
    NOTE_EVENT_RESET_LOADED = 4,
    // The sustain pedal: note 1 down, 0 up.
    NOTE_EVENT_PEDAL = 5,
    // Every sounding note released as by its note-off.
    NOTE_EVENT_ALL_NOTES_OFF = 6,
    // Every voice silent at once, the pedal lifted.
    NOTE_EVENT_ALL_SOUND_OFF = 7,
};

struct NoteEvent {
    std::int32_t kind;
    std::int32_t note;
    std::int32_t velocity;  // NOTE_EVENT_ON: 1..127
    // When it arrived, in nanoseconds of the clock the renderer's blocks are
    // timed by (the program's is CLOCK_MONOTONIC); 0 for an event without a
    // time, which takes effect on the next sample rendered.
    std::int64_t time;
};

struct NoteEventQueue {
    static constexpr std::uint32_t kCapacity = 1024;  // power of two

    struct Cell {
        std::uint32_t turn;  // sequence number minus the cell's index
        NoteEvent event;
    };

    std::uint32_t tail;  // next position a producer claims
    std::uint32_t head;  // next position the consumer reads (consumer only)
    Cell cells[kCapacity];

    // What did not fit. Set by producers (fetch_or), taken by the consumer
    // (exchange).
    std::uint32_t pending;                          // NotePendingFlag bits
    std::uint32_t pendingRelease[kNoteCount / 32];  // bit (note mod 32) of word (note / 32)
    std::uint32_t pendingPedal;                     // the pedal posted last: 1 up, 2 down
    std::uint32_t droppedNoteOns;                   // note-ons lost to a full queue
};

enum NotePendingFlag : std::uint32_t {
    NOTE_PENDING_RELEASE = 1u << 0,  // pendingRelease holds notes
    NOTE_PENDING_RESET_TEMPLATE = 1u << 1,
    NOTE_PENDING_RESET_LOADED = 1u << 2,
    NOTE_PENDING_ALL_NOTES_OFF = 1u << 3,
    NOTE_PENDING_ALL_SOUND_OFF = 1u << 4,
    NOTE_PENDING_PEDAL = 1u << 5,  // pendingPedal holds the pedal's last state
    // The pedal was lifted at least once among what did not fit, so what it
    // held is released even when it went down again after.
    NOTE_PENDING_PEDAL_LIFTED = 1u << 6,
};

// What the consumer took from the pending set.
struct NotePending {
    std::uint32_t flags;                     // NotePendingFlag bits
    std::uint32_t release[kNoteCount / 32];  // notes to release
    std::uint32_t pedal;                     // with NOTE_PENDING_PEDAL: 1 up, 2 down
    std::uint32_t until;                     // applied once every event before this position is
};

// Appends an event. Returns 0 (and drops the event) when the queue is full.
// Producers use noteEventPost, which keeps what must not be lost.
inline int noteEventPush(NoteEventQueue* q, NoteEvent ev)
{
    std::atomic_ref<std::uint32_t> tail(q->tail);
    std::uint32_t pos = tail.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint32_t index = pos & (NoteEventQueue::kCapacity - 1);
        NoteEventQueue::Cell& cell = q->cells[index];
        const std::uint32_t seq = std::atomic_ref<std::uint32_t>(cell.turn).load(std::memory_order_acquire) + index;
        const auto diff = static_cast<std::int32_t>(seq - pos);
        if (diff == 0) {
            if (tail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                cell.event = ev;
                std::atomic_ref<std::uint32_t>(cell.turn).store(pos + 1 - index, std::memory_order_release);
                return 1;
            }
        } else if (diff < 0) {
            return 0;  // full: the consumer has not freed this cell yet
        } else {
            pos = tail.load(std::memory_order_relaxed);
        }
    }
}

// Takes the oldest event. Returns 0 when none is ready. Consumer thread only.
inline int noteEventPop(NoteEventQueue* q, NoteEvent* ev)
{
    const std::uint32_t pos = q->head;
    const std::uint32_t index = pos & (NoteEventQueue::kCapacity - 1);
    NoteEventQueue::Cell& cell = q->cells[index];
    const std::uint32_t seq = std::atomic_ref<std::uint32_t>(cell.turn).load(std::memory_order_acquire) + index;
    if (seq != pos + 1) return 0;
    *ev = cell.event;
    q->head = pos + 1;
    std::atomic_ref<std::uint32_t>(cell.turn)
        .store(pos + NoteEventQueue::kCapacity - index, std::memory_order_release);
    return 1;
}

// The oldest event, left in the queue. Returns 0 when none is ready.
// Consumer thread only.
inline int noteEventPeek(NoteEventQueue* q, NoteEvent* ev)
{
    const std::uint32_t pos = q->head;
    const std::uint32_t index = pos & (NoteEventQueue::kCapacity - 1);
    NoteEventQueue::Cell& cell = q->cells[index];
    const std::uint32_t seq = std::atomic_ref<std::uint32_t>(cell.turn).load(std::memory_order_acquire) + index;
    if (seq != pos + 1) return 0;
    *ev = cell.event;
    return 1;
}

// Hands an event to the consumer: through the queue while it has room, else
// a note-off (note 0..127) or a reset goes into the pending set and a note-on
// is counted in droppedNoteOns. Any thread.
inline void noteEventPost(NoteEventQueue* q, NoteEvent ev)
{
    if (noteEventPush(q, ev)) return;
    // The failed push has read the position it could not claim; the marks
    // below are made after that read (release), so the consumer, loading
    // tail after it has taken them (acquire), sees that position or a later
    // one and drains at least that far before it applies them.
    std::uint32_t flag = 0;
    switch (ev.kind) {
    case NOTE_EVENT_OFF:
        if (ev.note < 0 || ev.note >= kNoteCount) return;  // no voice plays it
        std::atomic_ref<std::uint32_t>(q->pendingRelease[ev.note / 32])
            .fetch_or(1u << (ev.note % 32), std::memory_order_release);
        flag = NOTE_PENDING_RELEASE;
        break;
    case NOTE_EVENT_RESET_TEMPLATE: flag = NOTE_PENDING_RESET_TEMPLATE; break;
    case NOTE_EVENT_RESET_LOADED: flag = NOTE_PENDING_RESET_LOADED; break;
    case NOTE_EVENT_ALL_NOTES_OFF: flag = NOTE_PENDING_ALL_NOTES_OFF; break;
    case NOTE_EVENT_ALL_SOUND_OFF: flag = NOTE_PENDING_ALL_SOUND_OFF; break;
    case NOTE_EVENT_PEDAL:
        // The pedal's last state is what counts.
        std::atomic_ref<std::uint32_t>(q->pendingPedal).store(ev.note ? 2u : 1u, std::memory_order_release);
        flag = ev.note ? NOTE_PENDING_PEDAL : NOTE_PENDING_PEDAL | NOTE_PENDING_PEDAL_LIFTED;
        break;
    default:
        std::atomic_ref<std::uint32_t>(q->droppedNoteOns).fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::atomic_ref<std::uint32_t>(q->pending).fetch_or(flag, std::memory_order_release);
}

// Takes the whole pending set. Returns 0 when nothing is pending, at the
// cost of one relaxed load. Consumer thread only.
//
// The marks may be applied only once every event queued before them is:
// until is a position at or past every one a producer failed to claim for
// them (each producer read the position before it made its mark, and the
// acquire exchanges here make that read visible to the load of tail).
inline int noteEventTakePending(NoteEventQueue* q, NotePending* out)
{
    std::atomic_ref<std::uint32_t> pending(q->pending);
    if (pending.load(std::memory_order_relaxed) == 0) return 0;
    out->flags = pending.exchange(0, std::memory_order_acquire);
    for (int w = 0; w < kNoteCount / 32; ++w) {
        out->release[w] = std::atomic_ref<std::uint32_t>(q->pendingRelease[w]).exchange(0, std::memory_order_acquire);
        if (out->release[w] != 0) out->flags |= NOTE_PENDING_RELEASE;
    }
    out->pedal = 0;
    if (out->flags & NOTE_PENDING_PEDAL) {
        out->pedal = std::atomic_ref<std::uint32_t>(q->pendingPedal).exchange(0, std::memory_order_acquire);
        if (out->pedal == 0) out->flags &= ~static_cast<std::uint32_t>(NOTE_PENDING_PEDAL);
    }
    out->until = std::atomic_ref<std::uint32_t>(q->tail).load(std::memory_order_relaxed);
    return 1;
}

// Whether the consumer has taken every event before position pos.
// Consumer thread only.
inline bool noteEventReached(const NoteEventQueue* q, std::uint32_t pos)
{
    return static_cast<std::int32_t>(q->head - pos) >= 0;
}

// Gives back a pending set the consumer could not apply yet (an event before
// it is claimed but not yet written). Consumer thread only.
inline void noteEventRestorePending(NoteEventQueue* q, const NotePending& taken)
{
    for (int w = 0; w < kNoteCount / 32; ++w) {
        if (taken.release[w] != 0) {
            std::atomic_ref<std::uint32_t>(q->pendingRelease[w]).fetch_or(taken.release[w], std::memory_order_relaxed);
        }
    }
    if (taken.flags & NOTE_PENDING_PEDAL) {
        // A pedal posted since it was taken is newer and stays.
        std::uint32_t expected = 0;
        std::atomic_ref<std::uint32_t>(q->pendingPedal)
            .compare_exchange_strong(expected, taken.pedal, std::memory_order_relaxed);
    }
    std::atomic_ref<std::uint32_t>(q->pending).fetch_or(taken.flags, std::memory_order_release);
}

// Note-ons dropped because the queue was full, since the start. Any thread.
inline std::uint32_t noteEventDroppedNoteOns(const NoteEventQueue* q)
{
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(q->droppedNoteOns))
        .load(std::memory_order_relaxed);
}
