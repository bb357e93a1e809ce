// The plugin's own window in a real host: jalv.gtk3 (which embeds it through
// its UI library) runs the plugin from the build tree on a private X server
// and the test's private JACK server. The window shows the panels inside the
// host's at 1:1, exactly as the window's painter draws the sound the host
// holds: the cutoff the host was started with, then a preset the host's menu
// loads. A drag on the cutoff knob changes the plugin's filter_cutoff, which
// a preset the host saves then holds, and the panels show that very value.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "expected_panels.h"
#include "jack_keyboard.h"
#include "lv2/ports.h"
#include "patch_format/patch_file.h"
#include "process.h"
#include "synth/synth.h"
#include "temp_dir.h"
#include "test_files.h"
#include "virtual_screen.h"
#include "x_window.h"

namespace {

constexpr char kClient[] = "quavermill-window-under-test";
// Window pixels of the cutoff knob's centre (canvas (673, 86), 8 pixels in).
constexpr int kCutoffX = 681, kCutoffY = 94;

std::unique_ptr<Synth> initialSound()
{
    auto synth = std::make_unique<Synth>();
    synthInit(synth.get(), 48000.0f);
    return synth;
}

void setPort(Synth* synth, const char* key, float value) { lv2StorePortValue(synth, *soundParamByKey(key), value); }

class JalvWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen_.start(1280, 1024)) << "Xvfb could not start";
        env_ = {{"DISPLAY", screen_.display()}, {"LV2_PATH", LV2_BUILD_PATH}, {"HOME", home_.path().string()}};
        log_ = (home_.path() / "jalv.log").string();
        pid_ = spawnProcess({"jalv.gtk3", "--jack-name", kClient, "-x", "-c", "filter_cutoff=20", kLv2PluginUri},
                            env_, home_.path().string(), log_);
        ASSERT_GT(pid_, 0);
        probe_ = std::make_unique<XWindowProbe>(screen_.display());
        ASSERT_TRUE(waitUntil([&] { return (panels_ = find("^Quavermill panels$")) != 0; }, 20000))
            << "no window of the plugin's own:\n" << readFile(log_);
        // The host's window, titled after the plugin.
        ASSERT_TRUE(waitUntil([&] { return (top_ = find("^Quavermill$")) != 0; }, 10000));
    }
    void TearDown() override
    {
        if (pid_ > 0) stopProcess(pid_);
    }

    unsigned long find(const std::string& name)
    {
        int status = -1;
        std::istringstream ids(runAndCapture({"xdotool", "search", "--name", name}, env_, &status));
        unsigned long id = 0;
        ids >> id;
        return status == 0 ? id : 0;
    }
    std::string title() { return runAndCapture({"xdotool", "getwindowname", std::to_string(top_)}, env_); }
    void xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        runAndCapture(args, env_);
    }
    std::vector<std::uint32_t> shown()
    {
        return probe_->capture(panels_, 0, 0, kPluginWindowWidth, kPluginWindowHeight);
    }
    // Waits until the window shows exactly the panels of this sound.
    testing::AssertionResult shows(const Synth& sound)
    {
        const std::vector<std::uint32_t> expected = expectedPanels(sound);
        std::vector<std::uint32_t> got;
        if (waitUntil([&] { return (got = shown()) == expected; }, 10000)) return testing::AssertionSuccess();
        if (got.size() != expected.size()) return testing::AssertionFailure() << "the window could not be read";
        std::size_t differ = 0, first = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i] != expected[i] && differ++ == 0) first = i;
        }
        return testing::AssertionFailure() << differ << " pixels differ, the first at (" << first % kPluginWindowWidth
                                           << ", " << first / kPluginWindowWidth << ")";
    }
    // The host's Presets menu, driven from its keyboard once open: Down
    // `downs` times, then the keys.
    void presetsMenu(int downs, const std::vector<std::string>& keys)
    {
        xdotool({"mousemove", "--window", std::to_string(top_), "70", "12", "click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<std::string> args = {"key", "--delay", "200"};
        for (int i = 0; i < downs; ++i) args.push_back("Down");
        args.insert(args.end(), keys.begin(), keys.end());
        xdotool(args);
    }

    TempDir home_;
    VirtualScreen screen_;
    EnvOverrides env_;
    std::string log_;
    pid_t pid_ = -1;
    std::unique_ptr<XWindowProbe> probe_;
    unsigned long panels_ = 0;
    unsigned long top_ = 0;
};

}  // namespace

TEST_F(JalvWindow, ShowsThePanelsOfTheHostsSoundAndADragSetsThePluginsCutoff)
{
    int width = 0, height = 0;
    ASSERT_TRUE(probe_->size(panels_, &width, &height));
    EXPECT_EQ(width, kPluginWindowWidth) << "not 1:1";
    EXPECT_EQ(height, kPluginWindowHeight);

    // The cutoff the host was started with turns the knob.
    std::unique_ptr<Synth> sound = initialSound();
    ASSERT_NE(expectedPanels(*sound), expectedPanels([&] {
                  Synth s = *sound;
                  setPort(&s, "filter_cutoff", 20.0f);
                  return s;
              }())) << "the knob shows no difference";
    setPort(sound.get(), "filter_cutoff", 20.0f);
    EXPECT_TRUE(shows(*sound)) << "the host's cutoff";

    // A preset the host loads: the first of the Bass bank (Save, Delete, then the banks).
    presetsMenu(3, {"Right", "Return"});
    ASSERT_TRUE(waitUntil([&] { return title().find(" - ") != std::string::npos; }, 10000)) << "no preset loaded";
    std::string name = title();
    name = name.substr(name.find(" - ") + 3);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    sound = initialSound();
    patchApply(sound.get(), readFile(std::string(FACTORY_BANK) + "/Bass/" + name + ".json").c_str());
    EXPECT_TRUE(shows(*sound)) << "the preset " << name;

    // A drag up on the cutoff knob, the pointer then off the panels.
    const std::string panels = std::to_string(panels_);
    const std::string x = std::to_string(kCutoffX);
    xdotool({"mousemove", "--window", panels, x, std::to_string(kCutoffY), "mousedown", "1", "sleep", "0.2",
             "mousemove", "--window", panels, x, std::to_string(kCutoffY - 20), "sleep", "0.2", "mousemove",
             "--window", panels, x, std::to_string(kCutoffY - 40), "sleep", "0.2", "mouseup", "1", "sleep", "0.2",
             "mousemove", "--window", std::to_string(top_), "300", "12"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // What the plugin holds, as the host saves it in a preset of the user's.
    presetsMenu(1, {"Return"});
    unsigned long dialog = 0;
    ASSERT_TRUE(waitUntil([&] { return (dialog = find("^Save Preset$")) != 0; }, 10000)) << "no Save Preset dialog";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its name field ready
    xdotool({"windowfocus", "--sync", std::to_string(dialog)});
    xdotool({"type", "--delay", "60", "dragged"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool({"key", "Return"});
    std::filesystem::path saved;
    ASSERT_TRUE(waitUntil(
        [&] {
            std::error_code ec;
            for (const auto& e : std::filesystem::recursive_directory_iterator(home_.path(), ec)) {
                if (e.path().filename() == "dragged.ttl") saved = e.path();
            }
            return !saved.empty();
        },
        10000))
        << "no preset saved:\n" << readFile(log_);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // written whole
    const std::string text = readFile(saved.string());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("\"filter_cutoff\"\\s*;\\s*pset:value\\s*([-0-9.eE+]+)")))
        << text;
    const float cutoff = std::stof(m[1].str());
    const float before = *soundParamFloat(sound.get(), *soundParamByKey("filter_cutoff"));
    EXPECT_GT(cutoff, before) << "the drag up did not raise the plugin's cutoff";
    // The panels show the very value the plugin holds.
    setPort(sound.get(), "filter_cutoff", cutoff);
    EXPECT_TRUE(shows(*sound));
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    signal(SIGPIPE, SIG_IGN);
    ::testing::AddGlobalTestEnvironment(new PrivateJack);
    return RUN_ALL_TESTS();
}
