#pragma once
// Where a timed note event falls in the block the renderer computes.
//
// A block is placed in time by the time of its first sample, on the clock the
// note events are timed by (NoteEvent::time); each sample after it lies one
// sample period later. An event takes effect before the sample its time falls
// on, never before the sample the renderer is about to compute (nothing goes
// back in time), and not in this block at all when its time lies past the
// block's end: it then waits for the next block.
#include <cstdint>

struct BlockTime {
    std::int64_t start;  // ns: the time of the block's first sample; 0 (or less) when the block has none
    float rate;          // samples per second
    int frames;          // samples in the block
};

// How far past a block's end an event's time may lie, in seconds: a live
// input reads its time from the clock before it queues the event, but a JACK
// input times it at its frame in the JACK period, which runs up to one
// period (at most 8192 frames, under 0.2 s at 44100 Hz) ahead of the moment
// the period is processed.
constexpr double kBlockLookAheadSeconds = 1.0;

// The sample of the block (0 is its first) on which an event of this time
// takes effect when the renderer is about to compute sample `at`: the sample
// its time falls on, or `at` when that has passed, when the event or the
// block has no time, or when the time lies more than a block and
// kBlockLookAheadSeconds past the block's end. No event can arrive that far
// ahead of the block that takes it (the block's start is at most a block
// before the block is computed), so such a time comes from another clock,
// and the event is not held back for it. A result of `frames` or more means
// that the event belongs to a later block.
inline int blockSampleOf(const BlockTime& block, std::int64_t time, int at)
{
    if (time <= 0 || block.start <= 0 || time <= block.start) return at;
    const double rate = static_cast<double>(block.rate);
    const double samples = static_cast<double>(time - block.start) * 1e-9 * rate;
    if (!(samples < 2.0 * static_cast<double>(block.frames) + kBlockLookAheadSeconds * rate)) return at;
    const int sample = static_cast<int>(samples);
    return sample > at ? sample : at;
}
