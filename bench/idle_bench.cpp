// What the program costs while nothing sounds: a block of the renderer with
// no voice busy, and the wake-ups of the housekeeping thread while it waits.
#include <benchmark/benchmark.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "midi_input/midi_input.h"
#include "synth/synth.h"

namespace {

constexpr int kBlock = 1024;

// A block of silence: the initial sound, no note.
void BM_SilentBlock(benchmark::State& state)
{
    std::unique_ptr<Synth> s(new Synth{});
    synthInit(s.get(), 48000.0f);
    std::int16_t block[kBlock];
    for (auto _ : state) {
        synthFillBuffer(s.get(), block, kBlock);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_SilentBlock);

// The context switches a thread has made of its own accord (each one a
// sleep it woke from), from /proc.
long voluntarySwitches(long tid)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/status";
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    long count = -1;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &count) == 1) break;
    }
    std::fclose(f);
    return count;
}

// The housekeeping thread over a quarter of a second of an idle program:
// "wakeups_per_s" is how often it woke.
void BM_HousekeepingIdle(benchmark::State& state)
{
    for (auto _ : state) {
        int running = 1;
        std::atomic<long> tid{0};
        std::thread housekeeping([&] {
            tid.store(static_cast<long>(syscall(SYS_gettid)));
            midiThread(nullptr, &running);
        });
        while (tid.load() == 0) std::this_thread::yield();
        // Settled into its wait before counting starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const long before = voluntarySwitches(tid.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const long after = voluntarySwitches(tid.load());
        midiStopThread(&running);
        housekeeping.join();
        if (before < 0 || after < 0) {
            state.SkipWithError("no context switch counts in /proc");
            return;
        }
        state.counters["wakeups_per_s"] = static_cast<double>(after - before) / 0.25;
    }
}
BENCHMARK(BM_HousekeepingIdle)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
