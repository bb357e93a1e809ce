// The renderer must not touch the heap: this program replaces the global
// allocation functions with counting ones and renders busy voices while notes
// arrive.
#include <gtest/gtest.h>

#include <cstdlib>

#include "counting_allocator.h"
#include "synth_test_util.h"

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
