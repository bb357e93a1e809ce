#pragma once
// Short MIDI messages with the times they arrived, on their way from the
// MIDI service's thread to a renderer that applies each at its own frame
// (the JACK audio client: app/audio_output.h). One thread posts at a time
// (the one open input: the next opens only once the last has stopped
// delivering) and one takes; neither locks, waits or allocates. Zero-filled
// storage is an empty inbox.
#include <atomic>
#include <cstdint>

struct MidiInbox {
    // More than a JACK period's MIDI buffer holds (32 KB, 12 bytes an event)
    // or a device sends in a second; the renderer empties it every period.
    static constexpr std::uint32_t kCapacity = 8192;  // a power of two
    struct Message {
        std::int64_t time;  // when it arrived (synthNoteOn's clock)
        unsigned int packed;
    };
    Message messages[kCapacity];
    std::uint32_t head;  // the taker's: the next message to take
    std::uint32_t tail;  // the poster's: the next cell to fill
};

// Posts a message; false when the inbox is full (nothing takes them).
inline bool midiInboxPost(MidiInbox* inbox, unsigned int packed, std::int64_t time)
{
    const std::uint32_t tail = std::atomic_ref<std::uint32_t>(inbox->tail).load(std::memory_order_relaxed);
    const std::uint32_t head = std::atomic_ref<std::uint32_t>(inbox->head).load(std::memory_order_acquire);
    if (tail - head >= MidiInbox::kCapacity) return false;
    inbox->messages[tail % MidiInbox::kCapacity] = {time, packed};
    std::atomic_ref<std::uint32_t>(inbox->tail).store(tail + 1, std::memory_order_release);
    return true;
}

// The oldest message, left in the inbox; false when it is empty.
inline bool midiInboxPeek(MidiInbox* inbox, MidiInbox::Message* message)
{
    const std::uint32_t head = std::atomic_ref<std::uint32_t>(inbox->head).load(std::memory_order_relaxed);
    const std::uint32_t tail = std::atomic_ref<std::uint32_t>(inbox->tail).load(std::memory_order_acquire);
    if (head == tail) return false;
    *message = inbox->messages[head % MidiInbox::kCapacity];
    return true;
}

// Takes the oldest message out (after midiInboxPeek found it).
inline void midiInboxPop(MidiInbox* inbox)
{
    const std::uint32_t head = std::atomic_ref<std::uint32_t>(inbox->head).load(std::memory_order_relaxed);
    std::atomic_ref<std::uint32_t>(inbox->head).store(head + 1, std::memory_order_release);
}
