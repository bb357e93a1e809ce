#pragma once
// JACK's cycle times on the program's clock (platform/monotonic_clock.h), so
// that a JACK MIDI event is timed at its frame in the period, as any other
// input's message is timed on arrival.
//
// JACK states its times in microseconds of its own clock (jack_get_time).
// JACK2 on Linux reads CLOCK_MONOTONIC, other builds a processor counter;
// either way the clock runs at the rate of CLOCK_MONOTONIC, and the two
// differ by an offset that jackClockStart measures once, for every JACK
// client of the process alike: two clients map one frame to one time.
#include <cstdint>

typedef struct _jack_client jack_client_t;

// The current JACK cycle on the program's clock: the time of its first frame
// and of the next cycle's, from JACK's timing loop (jack_get_cycle_times:
// the next cycle starts where this one ends, frame for frame).
struct JackCycleTime {
    std::int64_t start;  // ns; 0 when JACK could not say
    std::int64_t end;    // ns
    std::uint32_t frames;  // the cycle's frames
};

// Measures the offset between the clocks, once per process (later calls do
// nothing). Call it once a client is open (JACK's clock is set up with the
// first) and before a client that times its cycles activates.
void jackClockStart();

// Process callback only: the cycle being processed. Takes no lock and
// makes no system call beyond reading the clock.
JackCycleTime jackCycleNow(jack_client_t* client, std::uint32_t frames);

// The time of the middle of frame `frame` of the cycle: a frame placed by
// this time falls on that very frame at the cycle's rate, whatever rounding
// happens on the way.
inline std::int64_t jackFrameTime(const JackCycleTime& cycle, std::uint32_t frame)
{
    if (cycle.start <= 0 || cycle.frames == 0) return 0;
    const double span = static_cast<double>(cycle.end - cycle.start);
    return cycle.start +
           static_cast<std::int64_t>((static_cast<double>(frame) + 0.5) * span / static_cast<double>(cycle.frames));
}
