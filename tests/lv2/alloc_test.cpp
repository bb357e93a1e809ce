// The plugin's run() must not touch the heap: this program counts every
// allocation of the process, the plugin's shared object included, while
// run() takes notes, a block crowded past what an instance holds at once,
// moved control ports and a restored sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_allocator.h"
#include "lv2/plugin.h"
#include "lv2_host.h"
#include "test_files.h"

TEST(Lv2Allocations, NoneInRunWhateverTheBlockHolds)
{
    Lv2World world(LV2_BUILD_PATH);
    Lv2Instance plugin(world, 48000);
    ASSERT_TRUE(plugin.ok());
    const std::string pad = readFile(std::string(FACTORY_BANK) + "/Pad/Sweep Pad.json");
    ASSERT_FALSE(pad.empty());

    std::vector<TimedMessage> chord, crowd;
    for (int i = 0; i < 10; ++i) chord.push_back({i * 3, 0x90u | static_cast<unsigned>(50 + i) << 8 | 100u << 16});
    for (int i = 0; i < kPeriodBatch + 1200; ++i) {
        crowd.push_back({i < 600 ? 100 : i, (i % 2 ? 0x80u : 0x90u) | static_cast<unsigned>(40 + i % 30) << 8 | 90u << 16});
    }

    const long probe = allocationCount();
    int* volatile made = new int(7);
    delete made;
    ASSERT_GT(allocationCount(), probe) << "the counter sees no allocation";

    long during = 0;
    auto counted = [&](std::uint32_t frames) {
        const long before = allocationCount();
        plugin.run(frames);
        during += allocationCount() - before;
    };
    plugin.writeSequence(chord);
    counted(1);
    plugin.writeSequence(crowd);
    counted(8192);
    plugin.writeSequence(std::vector<TimedMessage>{});
    plugin.set("filter_cutoff", 1234.0f);
    plugin.set("osc0_waveform", 4.0f);
    counted(64);
    ASSERT_EQ(plugin.restoreText(pad), LV2_STATE_SUCCESS);  // the host's thread may allocate
    counted(1024);
    counted(0);
    EXPECT_EQ(during, 0);
}
