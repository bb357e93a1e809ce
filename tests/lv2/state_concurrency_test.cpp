// A host's other thread restores and saves the plugin's state while the
// audio thread runs it (LV2 allows a host to do so): each sound is handed
// over whole, run() waits for nothing, and a save always gives one sound
// that was restored, never a mix of two. Also built and run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lv2_host.h"
#include "patch_format/patch_file.h"
#include "synth/synth.h"
#include "test_files.h"

namespace {

// The text the plugin saves for a patch file's sound.
std::string savedTextOf(const std::string& fileText)
{
    std::unique_ptr<Synth> s(new Synth{});
    synthInit(s.get(), 48000.0f);
    patchApply(s.get(), fileText.c_str());
    return patchText(s.get(), PatchDigits::Exact);
}

}  // namespace

TEST(Lv2StateConcurrency, RestoresAndSavesWhileItRunsHandEachSoundOverWhole)
{
    Lv2World world(LV2_BUILD_PATH);
    Lv2Instance plugin(world, 48000, 64);
    ASSERT_TRUE(plugin.ok());
    const std::string bank = FACTORY_BANK;
    const std::string a = readFile(bank + "/Pad/Sweep Pad.json");
    const std::string b = readFile(bank + "/Lead/Vibrato Lead.json");
    const std::string last = readFile(bank + "/Bass/Acid Bass.json");
    ASSERT_FALSE(a.empty() || b.empty() || last.empty());
    const std::set<std::string> sounds = {savedTextOf("{}"), savedTextOf(a), savedTextOf(b), savedTextOf(last)};
    ASSERT_EQ(sounds.size(), 4u);

    // The host restores and saves at least 400 times, and on until a good
    // many blocks have run beside it (a busy machine may run one thread at a
    // time for a while), or a minute has passed.
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    int blocksBeside = 0;
    std::vector<std::string> saved;
    std::thread host([&] {
        const int first = blocks.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int i = 0; i < 400 || (blocks.load() - first < 100 && std::chrono::steady_clock::now() < deadline);
             ++i) {
            plugin.restoreText(i % 2 ? a : b);
            saved.push_back(plugin.savedText());
        }
        blocksBeside = blocks.load() - first;
        plugin.restoreText(last);
        done.store(true);
    });
    std::vector<float> out;
    plugin.runBlock({{0, 0x90u | 60u << 8 | 100u << 16}}, 64, &out);
    blocks.fetch_add(1);
    while (!done.load()) {
        plugin.runBlock({}, 64, &out);
        blocks.fetch_add(1);
    }
    host.join();
    plugin.runBlock({}, 64, &out);

    for (const std::string& s : saved) EXPECT_EQ(sounds.count(s), 1u) << s;
    EXPECT_EQ(plugin.savedText(), savedTextOf(last));
    EXPECT_EQ(plugin.rightDiffers(), 0);
    EXPECT_GE(blocksBeside, 100) << "run() waited for the host's restores";
}
