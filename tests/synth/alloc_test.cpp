// The renderer must not touch the heap: this program replaces the global
// allocation functions with counting ones and renders busy voices while notes
// arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "synth_test_util.h"

namespace {
std::atomic<long> gAllocations{0};
}

// The replacements below hand the memory to free(), which is right for how
// they obtain it; the compiler cannot see that pairing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// The C allocator too, where the C library lets a program stand in for it.
#if defined(__GLIBC__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t align, std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(align, size);
}
}
#define QUAVERMILL_COUNTS_MALLOC 1
#endif

namespace {

TEST(RendererAllocations, NoneWhileVoicesPlayAndNotesArrive)
{
    auto s = makeSynth();
    Voice& t = s->voices[0];
    t.osc[0].waveform = WAVE_NOISE;
    t.osc[1].active = 1;
    t.osc[1].gain = 2.0f;
    t.osc[1].waveform = WAVE_SINE;
    t.osc[1].modRouting[OSC_MOD_PITCH] = MOD_L0;
    t.osc[1].modDepth[OSC_MOD_PITCH] = 50.0f;
    t.filter.active = 1;
    t.filter.modRouting = MOD_E1;
    t.filter.modDepth = 2000.0f;
    s->lfo[0].active = 1;
    s->lfo[1].active = 1;
    s->lfo[1].waveform = WAVE_NOISE;
    synthSyncVoices(s.get());

    std::int16_t block[512];
    // Sanity: the counter sees an allocation made here.
    const long probe = gAllocations.load();
    delete new int(7);
#ifdef QUAVERMILL_COUNTS_MALLOC
    void* volatile m = std::malloc(16);
    std::free(m);
#endif
    ASSERT_GT(gAllocations.load(), probe);

    const long before = gAllocations.load();
    int busiest = 0;
    for (int i = 0; i < 200; ++i) {
        synthNoteOn(s.get(), 40 + i % 40);
        if (i % 3 == 0) synthNoteOff(s.get(), 40 + (i + 20) % 40);
        if (i == 100) synthResetPatch(s.get());
        synthFillBuffer(s.get(), block, 512);
        int busy = 0;
        for (const Voice& v : s->voices) busy += v.active;
        busiest = std::max(busiest, busy);
    }
    EXPECT_EQ(gAllocations.load(), before);
    EXPECT_EQ(busiest, kVoiceCount);
}

}  // namespace
