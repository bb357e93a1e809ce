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
#include <atomic>
#include <cstdint>

enum NoteEventKind : std::int32_t {
    NOTE_EVENT_ON = 1,
    NOTE_EVENT_OFF = 2,
    // Puts the template voice's envelopes to idle (patch reset).
    NOTE_EVENT_RESET_TEMPLATE = 3,
    // Restarts the LFOs and clears the template voice's filter memory, so a
    // freshly loaded patch starts cleanly (envelopes keep running).
    NOTE_EVENT_RESET_LOADED = 4,
};

struct NoteEvent {
    std::int32_t kind;
    std::int32_t note;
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
};

// Appends an event. Returns 0 (and drops the event) when the queue is full,
// which only happens when nothing has rendered for a long time.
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
