#pragma once
// A whole sound handed from the thread that restores a plugin's state to the
// thread that runs it, without a lock on either side.
//
// The sound is every parameter of the patch as the 32-bit word its field
// holds. The hand-over is a triple buffer: the writer fills its own slot and
// swaps it with the middle one, marking it fresh; the reader swaps its own
// slot with the middle one only when that is fresh. Neither ever waits for
// the other, and the reader always gets the newest sound written; one the
// reader never took is simply overwritten. One writer at a time (the plugin
// serialises its restores) and one reader.
#include <atomic>
#include <cstdint>

#include "synth/params.h"

struct Synth;

struct SoundValues {
    std::uint32_t words[kMaxSoundParams];  // in the order of soundParams()
    std::uint32_t sequence;                // which restore it comes from
};

// The template voice's, the LFOs' and the master parameters into values,
// and back. Each field is read and written whole (shared_value.h), so
// either may run while the renderer plays.
void soundValuesRead(const Synth* synth, SoundValues* values);
void soundValuesWrite(Synth* synth, const SoundValues& values);

class SoundHandover {
public:
    // The writer's slot, to fill before publish().
    SoundValues& writeSlot() { return slots_[back_]; }
    // Hands the writer's slot over; the writer gets another one.
    void publish() { back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex; }
    // The newest sound published since the last take, or null. Reader only.
    const SoundValues* take()
    {
        if ((middle_.load(std::memory_order_relaxed) & kFresh) == 0) return nullptr;
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
        return &slots_[front_];
    }

private:
    static constexpr unsigned kIndex = 3u;
    static constexpr unsigned kFresh = 4u;

    SoundValues slots_[3]{};
    unsigned back_ = 0;                 // the writer's
    std::atomic<unsigned> middle_{1};   // index, and kFresh while the reader has not taken it
    unsigned front_ = 2;                // the reader's
};
