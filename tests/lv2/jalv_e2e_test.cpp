// jalv, a real LV2 host, runs the plugin from the build tree (LV2_PATH set
// as a user sets it) under the test's private JACK server; the test keyboard
// plays a note into its MIDI input, and both outputs carry it, sample for
// sample what the offline renderer plays from the note on.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio_capture.h"
#include "jack_keyboard.h"
#include "lv2/ports.h"
#include "lv2_host.h"
#include "midi/midi.h"
#include "offline/offline_render.h"
#include "process.h"
#include "synth/synth.h"
#include "temp_dir.h"
#include "test_files.h"

namespace {

constexpr char kClient[] = "quavermill-under-test";

// The smallest recorder the test needs: a JACK client with two audio inputs
// whose process callback appends what arrives, up to its capacity.
class Recorder {
public:
    explicit Recorder(std::size_t capacity) : left_(capacity), right_(capacity) {}
    ~Recorder()
    {
        if (client_) jack_client_close(client_);
    }
    bool open()
    {
        client_ = jack_client_open("lv2-recorder", JackNoStartServer, nullptr);
        if (!client_) return false;
        in_[0] = jack_port_register(client_, "in_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        in_[1] = jack_port_register(client_, "in_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        return in_[0] && in_[1] && jack_set_process_callback(client_, process, this) == 0 && jack_activate(client_) == 0;
    }
    std::string port(int i) const { return std::string("lv2-recorder:") + (i == 0 ? "in_L" : "in_R"); }
    std::size_t recorded() const { return count_.load(std::memory_order_acquire); }
    // Read once recorded() says so.
    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* me = static_cast<Recorder*>(self);
        const std::size_t at = me->count_.load(std::memory_order_relaxed);
        const std::size_t n = std::min<std::size_t>(frames, me->left_.size() - at);
        const auto* l = static_cast<const float*>(jack_port_get_buffer(me->in_[0], frames));
        const auto* r = static_cast<const float*>(jack_port_get_buffer(me->in_[1], frames));
        std::copy(l, l + n, me->left_.begin() + static_cast<std::ptrdiff_t>(at));
        std::copy(r, r + n, me->right_.begin() + static_cast<std::ptrdiff_t>(at));
        me->count_.store(at + n, std::memory_order_release);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* in_[2] = {nullptr, nullptr};
    std::vector<float> left_, right_;
    std::atomic<std::size_t> count_{0};
};

// jalv with the plugin, its console commands on a pipe kept open.
class Jalv {
public:
    ~Jalv() { stop(); }
    bool start(const std::string& log)
    {
        pid_ = spawnProcessWithInput({"jalv", "-n", kClient, "-x", kLv2PluginUri}, &input_,
                                     {{"LV2_PATH", LV2_BUILD_PATH}}, log);
        return pid_ > 0 && waitUntil([] { return connectionsOf(std::string(kClient) + ":out_R") >= 0; }, 15000);
    }
    // Its standard input closed: jalv ends as at the end of a console session.
    int stop()
    {
        if (pid_ <= 0) return -1;
        close(input_);
        int status = -1;
        if (!waitForExit(pid_, 5000, &status)) {
            stopProcess(pid_);
            status = -1;
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

bool connect(const std::string& from, const std::string& to)
{
    return jack_connect(PrivateJack::client(), from.c_str(), to.c_str()) == 0;
}

// The offline renderer's A4 from its note-on at sample 0.
std::vector<std::int16_t> offlineA4(std::int64_t frames)
{
    std::unique_ptr<Synth> synth(new Synth{});
    std::unique_ptr<MidiContext> midi(new MidiContext{});
    offlineEngineInit(synth.get(), midi.get());
    Song song;
    song.events = {{0, 0x90u | 69u << 8 | 100u << 16}};
    song.lengthSamples = frames;
    OfflineRender render{};
    offlineRenderStart(&render, synth.get(), midi.get(), &song, 0);
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames));
    std::int64_t done = 0;
    while (done < frames) {
        const int n = offlineRenderNext(&render, out.data() + done, 4096);
        if (n == 0) break;
        done += n;
    }
    return out;
}

}  // namespace

TEST(Jalv, PlaysANoteFromTheTestKeyboardOnBothOutputsAsTheOfflineRendererDoes)
{
    TempDir logs;
    const std::string log = (logs.path() / "jalv.log").string();
    Jalv jalv;
    ASSERT_TRUE(jalv.start(log)) << readFile(log);
    const std::string self = kClient;
    EXPECT_EQ(connectionsOf(self + ":out_L"), 0) << "jalv made connections of its own";
    EXPECT_GE(connectionsOf(self + ":midi_in"), 0);

    constexpr std::size_t kSeconds = 3;
    Recorder recorder(kSeconds * 48000);
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(connect(self + ":out_L", recorder.port(0)));
    ASSERT_TRUE(connect(self + ":out_R", recorder.port(1)));
    TestKeyboard keys("Test Keys", "Test Keyboard");
    ASSERT_TRUE(keys.start());
    ASSERT_TRUE(connect(keys.name(), self + ":midi_in"));

    ASSERT_TRUE(waitUntil([&] { return recorder.recorded() >= 24000; }, 10000));  // half a second of silence first
    ASSERT_TRUE(keys.send("on 69 100"));
    ASSERT_TRUE(waitUntil([&] { return recorder.recorded() >= kSeconds * 48000; }, 20000));
    keys.quit();
    EXPECT_EQ(jalv.stop(), 0) << readFile(log);

    const std::vector<float>& left = recorder.left();
    const std::vector<float>& right = recorder.right();
    EXPECT_EQ(left, right);
    const auto onset = std::find_if(left.begin(), left.end(), [](float s) { return s != 0.0f; }) - left.begin();
    ASSERT_LT(static_cast<std::size_t>(onset), left.size() - 48000) << "no note, or a note too late";
    EXPECT_GT(onset, 12000) << "sound before the note";

    // From the note on, what the offline renderer plays (its first samples
    // may round to zero as the capture's do, so both are aligned on their
    // first sample that is not).
    const std::vector<std::int16_t> offline = offlineA4(48000 + 4800);
    const auto offlineOnset =
        std::find_if(offline.begin(), offline.end(), [](std::int16_t s) { return s != 0; }) - offline.begin();
    for (std::size_t i = 0; i < 48000; ++i) {
        const float captured = left[static_cast<std::size_t>(onset) + i] * 32768.0f;
        ASSERT_EQ(captured, static_cast<float>(offline[static_cast<std::size_t>(offlineOnset) + i])) << "sample " << i;
    }
    const std::vector<std::int16_t> s = asEngineSamples(left);
    EXPECT_NEAR(frequencyOf(s, static_cast<std::size_t>(onset) + 4800, s.size(), 48000.0), 440.0, 0.1);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    signal(SIGPIPE, SIG_IGN);  // a keyboard that went away must not end the test
    ::testing::AddGlobalTestEnvironment(new PrivateJack);
    return RUN_ALL_TESTS();
}
