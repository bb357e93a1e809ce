#pragma once
// The clock that live MIDI input and the sound device are timed by, so that
// the renderer can place each note at the sample its arrival calls for:
// CLOCK_MONOTONIC, in nanoseconds. Reading it takes no lock and makes no
// system call, so the audio callback may read it too.
#include <time.h>

#include <cstdint>

inline std::int64_t monotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
