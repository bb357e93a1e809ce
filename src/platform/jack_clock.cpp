#include "platform/jack_clock.h"

#include <jack/jack.h>

#include <atomic>
#include <mutex>

#include "platform/monotonic_clock.h"

namespace {

// CLOCK_MONOTONIC ns less JACK's clock in ns.
std::atomic<std::int64_t> gOffset{0};
std::once_flag gMeasured;

void measure()
{
    // The reading of JACK's clock between two of CLOCK_MONOTONIC that lie
    // closest together; JACK drops the nanoseconds of its microseconds, so
    // its reading stands for the middle of its microsecond.
    std::int64_t best = -1, offset = 0;
    for (int i = 0; i < 64; ++i) {
        const std::int64_t before = monotonicNanoseconds();
        const auto jack = static_cast<std::int64_t>(jack_get_time());
        const std::int64_t after = monotonicNanoseconds();
        if (best >= 0 && after - before >= best) continue;
        best = after - before;
        offset = before + (after - before) / 2 - (jack * 1000 + 500);
    }
    gOffset.store(offset, std::memory_order_release);
}

}  // namespace

void jackClockStart() { std::call_once(gMeasured, measure); }

JackCycleTime jackCycleNow(jack_client_t* client, std::uint32_t frames)
{
    jack_nframes_t first;
    jack_time_t now, next;
    float period;
    if (jack_get_cycle_times(client, &first, &now, &next, &period) != 0 || next <= now) return {0, 0, frames};
    const std::int64_t offset = gOffset.load(std::memory_order_acquire);
    return {static_cast<std::int64_t>(now) * 1000 + offset, static_cast<std::int64_t>(next) * 1000 + offset, frames};
}
