// The renderer must not touch the heap: this program replaces the global
// allocation functions with counting ones and renders busy voices while notes
// arrive.
#include <gtest/gtest.h>

#include <cstdlib>

#include "busy_patch.h"
#include "counting_allocator.h"
#include "synth_test_util.h"

namespace {

TEST(RendererAllocations, NoneWhileVoicesPlayAndNotesArrive)
{
    auto s = makeSynth();
    setBusyPatch(s.get());

    std::int16_t block[512];
    // Sanity: the counter sees an allocation made here.
    const long probe = allocationCount();
    delete new int(7);
#ifdef QUAVERMILL_COUNTS_MALLOC
    void* volatile m = std::malloc(16);
    std::free(m);
#endif
    ASSERT_GT(allocationCount(), probe);

    const long before = allocationCount();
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
    EXPECT_EQ(allocationCount(), before);
    EXPECT_EQ(busiest, kVoiceCount);
}

}  // namespace
