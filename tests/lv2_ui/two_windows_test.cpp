// The plugin's window as a host sees it: this test is the host. It loads
// quavermill_ui.so from the bundle, opens two instances of the window in two
// windows of its own on a private X server (one thread calls every function
// of both, as a host's UI thread does), and watches what each writes through
// its write function and shows on the screen. A user's drag on one edits
// that one alone; a port the host sets moves the knob of that one alone; the
// voices' output lights its lamps; a parent resized scales the panels; the
// patch browser works in the user's data folder, and loading a sound there
// writes its ports; each drag and each load is one gesture (ui:touch).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/ui/ui.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lv2/ports.h"
#include "process.h"
#include "temp_dir.h"
#include "test_files.h"
#include "virtual_screen.h"
#include "x_window.h"

// After the test framework, whose names Xlib's macros (None, Bool) would take.
#include <X11/Xlib.h>

namespace {

constexpr int kWidth = 1036;  // the window's size at zoom 1
constexpr int kHeight = 726;
constexpr char kUiLibrary[] = LV2_BUNDLE "/quavermill_ui.so";

// Window pixels of canvas points at zoom 1 (the canvas starts 8 pixels in).
constexpr int kCutoffX = 673 + 8, kCutoffY = 86 + 8;  // the filter's cutoff knob, its centre
constexpr int kFilterTitleX = 625 + 8, kFilterTitleY = 15 + 8;
constexpr int kLampsX = 920 + 8, kLampsY = 106 + 8;  // the master panel's voice lamps
constexpr std::uint32_t kTitleBar = 0x323232;
constexpr std::uint32_t kLampLight = 0x00E400;  // the light of tile 7 (0x00FF00) tinted (0, 228, 48)
constexpr std::uint32_t kWindowBackground = 0xBDA883;

template <typename F>
bool waitFor(F done, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::uint32_t port(const char* symbol)
{
    for (std::uint32_t i = 0; i < lv2PortCount(); ++i) {
        if (std::strcmp(lv2PortSymbol(i), symbol) == 0) return i;
    }
    return UINT32_MAX;
}

// What a host hears of the user's gestures: a port grabbed, written, let go.
struct Gesture {
    char kind;  // 'g' grabbed, 'w' written, 'r' let go
    std::uint32_t port;
};

// What a host keeps for one instance: what it wrote, the sizes it was told.
struct HostSide {
    std::mutex lock;
    std::vector<std::pair<std::uint32_t, float>> writes;
    std::vector<Gesture> gestures;
    std::vector<std::pair<int, int>> sizes;
    unsigned long parent = 0;
    unsigned long child = 0;
    LV2UI_Handle handle = nullptr;

    std::vector<std::pair<std::uint32_t, float>> written()
    {
        std::lock_guard<std::mutex> hold(lock);
        return writes;
    }
};

void recordWrite(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    auto* host = static_cast<HostSide*>(controller);
    ASSERT_EQ(format, 0u);
    ASSERT_EQ(size, sizeof(float));
    float value;
    std::memcpy(&value, buffer, sizeof value);
    std::lock_guard<std::mutex> hold(host->lock);
    host->writes.push_back({port, value});
    host->gestures.push_back({'w', port});
}

void recordTouch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
{
    auto* host = static_cast<HostSide*>(handle);
    std::lock_guard<std::mutex> hold(host->lock);
    host->gestures.push_back({grabbed ? 'g' : 'r', port});
}

// Every write falls within a grab of its port, and the gesture is over:
// nothing is held. Returns how many gestures there were (grabs let go
// while nothing else was held).
testing::AssertionResult oneGestureEach(HostSide& host, int* count)
{
    std::lock_guard<std::mutex> hold(host.lock);
    std::set<std::uint32_t> held;
    *count = 0;
    for (const Gesture& g : host.gestures) {
        if (g.kind == 'g' && !held.insert(g.port).second) return testing::AssertionFailure() << "grabbed twice";
        if (g.kind == 'w' && !held.count(g.port)) return testing::AssertionFailure() << "written while not grabbed";
        if (g.kind == 'r') {
            if (!held.erase(g.port)) return testing::AssertionFailure() << "let go while not grabbed";
            if (held.empty()) ++*count;
        }
    }
    if (!held.empty()) return testing::AssertionFailure() << held.size() << " ports still held";
    return testing::AssertionSuccess();
}

int recordSize(LV2UI_Feature_Handle handle, int width, int height)
{
    auto* host = static_cast<HostSide*>(handle);
    std::lock_guard<std::mutex> hold(host->lock);
    host->sizes.push_back({width, height});
    return 0;
}

// The host's UI thread: idles every window 100 times a second and runs what
// the test asks of the windows between two idles.
class UiThread {
public:
    UiThread(const LV2UI_Descriptor* ui, const LV2UI_Idle_Interface* idle, std::vector<HostSide*> hosts)
        : ui_(ui), idle_(idle), hosts_(std::move(hosts)), thread_([this] { loop(); })
    {
    }
    ~UiThread()
    {
        running_ = false;
        thread_.join();
    }
    // Runs f on the UI thread and waits for it.
    void run(std::function<void()> f)
    {
        std::unique_lock<std::mutex> hold(lock_);
        task_ = std::move(f);
        done_.wait(hold, [this] { return !task_; });
    }

private:
    void loop()
    {
        while (running_) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (task_) {
                    task_();
                    task_ = nullptr;
                    done_.notify_all();
                }
            }
            for (HostSide* h : hosts_) {
                if (h->handle) idle_->idle(h->handle);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const LV2UI_Descriptor* ui_;
    const LV2UI_Idle_Interface* idle_;
    std::vector<HostSide*> hosts_;
    std::mutex lock_;
    std::condition_variable done_;
    std::function<void()> task_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

class TwoWindows : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(screen_.start(2 * kWidth + 40, kHeight + 40)) << "Xvfb could not start";
        setenv("DISPLAY", screen_.display().c_str(), 1);
        // The user's data folder, which the patch browser shows, with one sound.
        setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
        std::filesystem::create_directories(patches());
        putFile(patches() / "Dark Tone.json", "{\n  \"filter_cutoff\": 500.0,\n  \"filter_resonance\": 0.5\n}\n");
        library_ = dlopen(kUiLibrary, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library_, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        ui_ = entry(0);
        ASSERT_NE(ui_, nullptr);
        EXPECT_STREQ(ui_->URI, kLv2UiUri);
        EXPECT_EQ(entry(1), nullptr);
        idle_ = static_cast<const LV2UI_Idle_Interface*>(ui_->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle_, nullptr);

        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        int x = 0;
        for (HostSide* h : {&a_, &b_}) {
            h->parent = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, 0, kWidth, kHeight, 0, 0, 0);
            XMapWindow(display_, h->parent);
            x += kWidth + 20;
        }
        XSync(display_, False);
        probe_ = std::make_unique<XWindowProbe>(screen_.display());
        thread_ = std::make_unique<UiThread>(ui_, idle_, std::vector<HostSide*>{&a_, &b_});
        for (HostSide* h : {&a_, &b_}) {
            thread_->run([this, h] {
                LV2UI_Resize resize{h, recordSize};
                LV2UI_Touch touch{h, recordTouch};
                const LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(h->parent))};
                const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
                const LV2_Feature touchFeature{LV2_UI__touch, &touch};
                const LV2_Feature* features[] = {&parent, &resizeFeature, &touchFeature, nullptr};
                LV2UI_Widget widget = nullptr;
                h->handle = ui_->instantiate(ui_, kLv2PluginUri, LV2_BUNDLE, recordWrite, h, &widget, features);
                h->child = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(widget));
            });
            ASSERT_NE(h->handle, nullptr);
            ASSERT_NE(h->child, 0u);
        }
    }

    void TearDown() override
    {
        if (thread_) {
            for (HostSide* h : {&a_, &b_}) {
                thread_->run([this, h] {
                    if (h->handle) ui_->cleanup(h->handle);
                    h->handle = nullptr;
                });
            }
            thread_.reset();
        }
        probe_.reset();
        if (display_) XCloseDisplay(display_);
        if (library_) dlclose(library_);
    }

    // A host's port_event, from the UI thread.
    void portEvent(HostSide& h, std::uint32_t index, float value)
    {
        thread_->run([&] { ui_->port_event(h.handle, index, sizeof value, 0, &value); });
    }
    std::vector<std::uint32_t> knob(HostSide& h) { return probe_->capture(h.child, kCutoffX - 16, kCutoffY - 16, 32, 32); }
    bool lampLit(HostSide& h)
    {
        const std::vector<std::uint32_t> lamp = probe_->capture(h.child, kLampsX, kLampsY, 16, 16);
        // The lit tile's light, green, tinted the lamps' green.
        for (const std::uint32_t p : lamp) {
            if (p == kLampLight) return true;
        }
        return false;
    }
    void drag(HostSide& h, int x, int y, int dy)
    {
        const std::string w = std::to_string(h.child);
        runAndCapture({"xdotool", "mousemove", "--window", w, std::to_string(x), std::to_string(y), "mousedown", "1",
                       "sleep", "0.2", "mousemove", "--window", w, std::to_string(x), std::to_string(y - dy / 2),
                       "sleep", "0.2", "mousemove", "--window", w, std::to_string(x), std::to_string(y - dy), "sleep",
                       "0.2", "mouseup", "1", "mousemove", "0", std::to_string(kHeight + 30)},
                      {{"DISPLAY", screen_.display()}});
    }

    std::filesystem::path patches() const { return data_.path() / "quavermill" / "patches"; }
    void click(HostSide& h, int x, int y)
    {
        runAndCapture({"xdotool", "mousemove", "--window", std::to_string(h.child), std::to_string(x),
                       std::to_string(y), "click", "1", "sleep", "0.2", "mousemove", "0", std::to_string(kHeight + 30)},
                      {{"DISPLAY", screen_.display()}});
    }

    TempDir data_;
    VirtualScreen screen_;
    void* library_ = nullptr;
    const LV2UI_Descriptor* ui_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    Display* display_ = nullptr;
    std::unique_ptr<XWindowProbe> probe_;
    HostSide a_, b_;
    std::unique_ptr<UiThread> thread_;
};

}  // namespace

TEST_F(TwoWindows, EachWindowIsEditedOnItsOwnAndShowsWhatItsHostSays)
{
    const std::uint32_t cutoff = port("filter_cutoff");
    ASSERT_NE(cutoff, UINT32_MAX);
    for (HostSide* h : {&a_, &b_}) {
        ASSERT_TRUE(waitFor([&] { return probe_->pixel(h->child, kFilterTitleX, kFilterTitleY) == kTitleBar; }))
            << "no panels in the window";
        std::lock_guard<std::mutex> hold(h->lock);
        EXPECT_EQ(h->sizes, (std::vector<std::pair<int, int>>{{kWidth, kHeight}})) << "ui:resize told the size";
    }
    EXPECT_TRUE(a_.written().empty() && b_.written().empty()) << "a window wrote a port nobody moved";

    // A drag up on the first window's cutoff knob raises its cutoff: every
    // write is of that port, rising, and the other window writes nothing.
    const std::vector<std::uint32_t> knobB = knob(b_);
    drag(a_, kCutoffX, kCutoffY, 60);
    ASSERT_TRUE(waitFor([&] { return !a_.written().empty(); })) << "the drag wrote no port";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto writes = a_.written();
    float last = 8000.0f;  // the initial sound's cutoff
    for (const auto& [index, value] : writes) {
        EXPECT_EQ(index, cutoff);
        EXPECT_GT(value, last);
        last = value;
    }
    EXPECT_TRUE(b_.written().empty());
    EXPECT_EQ(knob(b_), knobB) << "the other window's knob moved";
    int gestures = 0;
    EXPECT_TRUE(oneGestureEach(a_, &gestures));
    EXPECT_EQ(gestures, 1) << "the drag is one gesture";

    // A double-click on the knob puts the initial sound's cutoff back.
    runAndCapture({"xdotool", "mousemove", "--window", std::to_string(a_.child), std::to_string(kCutoffX),
                   std::to_string(kCutoffY), "click", "--repeat", "2", "--delay", "120", "1", "sleep", "0.2",
                   "mousemove", "0", std::to_string(kHeight + 30)},
                  {{"DISPLAY", screen_.display()}});
    ASSERT_TRUE(waitFor([&] { return a_.written().size() > writes.size(); })) << "the double-click wrote nothing";
    EXPECT_EQ(a_.written().back(), (std::pair<std::uint32_t, float>{cutoff, 8000.0f}));

    // Ctrl+Z takes the double-click back (the drag's cutoff), Ctrl+Y does it
    // again: each written to the port as any edit is.
    const float dragged = writes.back().second;
    const std::size_t beforeUndo = a_.written().size();
    runAndCapture({"xdotool", "key", "--window", std::to_string(a_.child), "ctrl+z"}, {{"DISPLAY", screen_.display()}});
    ASSERT_TRUE(waitFor([&] { return a_.written().size() > beforeUndo; })) << "Ctrl+Z wrote nothing";
    EXPECT_EQ(a_.written().back(), (std::pair<std::uint32_t, float>{cutoff, dragged}));
    const std::size_t beforeRedo = a_.written().size();
    runAndCapture({"xdotool", "key", "--window", std::to_string(a_.child), "ctrl+y"}, {{"DISPLAY", screen_.display()}});
    ASSERT_TRUE(waitFor([&] { return a_.written().size() > beforeRedo; })) << "Ctrl+Y wrote nothing";
    EXPECT_EQ(a_.written().back(), (std::pair<std::uint32_t, float>{cutoff, 8000.0f}));
    const auto afterDefault = a_.written();

    // The host sets the second window's cutoff to its lowest: that knob turns,
    // the first one's stays, and nothing is written back.
    const std::vector<std::uint32_t> knobA = knob(a_);
    portEvent(b_, cutoff, 20.0f);
    EXPECT_TRUE(waitFor([&] { return knob(b_) != knobB; })) << "the knob did not follow the host";
    portEvent(b_, cutoff, 1e9f);  // held to the top of its range, as the plugin holds it
    portEvent(b_, cutoff, 20.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(knob(a_), knobA);
    EXPECT_TRUE(b_.written().empty()) << "a value the host set came back";
    EXPECT_EQ(a_.written(), afterDefault);

    // The voices' output lights the lamps of its window only.
    EXPECT_FALSE(lampLit(a_));
    portEvent(a_, lv2VoicesPort(), 1.0f);
    EXPECT_TRUE(waitFor([&] { return lampLit(a_); })) << "voice 0's lamp";
    EXPECT_FALSE(lampLit(b_));
    portEvent(a_, lv2VoicesPort(), 0.0f);
    EXPECT_TRUE(waitFor([&] { return !lampLit(a_); }));
}

TEST_F(TwoWindows, AWindowResizedByItsHostScalesThePanels)
{
    ASSERT_TRUE(waitFor([&] { return probe_->pixel(a_.child, kFilterTitleX, kFilterTitleY) == kTitleBar; }));
    // No on-screen keyboard inside a host (the host plays the notes): where
    // the program shows its keys, the window is bare background.
    EXPECT_EQ(probe_->pixel(a_.child, 700, 640), static_cast<long>(kWindowBackground)) << "a keyboard's keys";
    // Half the size: zoom 0.5, the canvas centred with its margin, so canvas
    // (625, 15) lands at pixel (316, 11), where the full size shows the gap
    // between two panels.
    EXPECT_EQ(probe_->pixel(a_.child, 316, 11), static_cast<long>(kWindowBackground));
    XResizeWindow(display_, a_.child, kWidth / 2, kHeight / 2);
    XSync(display_, False);
    EXPECT_TRUE(waitFor([&] { return probe_->pixel(a_.child, 316, 11) == kTitleBar; })) << "not scaled";
    EXPECT_EQ(probe_->pixel(a_.child, 2, 2), static_cast<long>(kWindowBackground));
    EXPECT_EQ(probe_->pixel(b_.child, kFilterTitleX, kFilterTitleY), static_cast<long>(kTitleBar)) << "the other one";
}

TEST_F(TwoWindows, ThePatchBrowserLoadsIntoThePortsAndMarksAndSavesInTheUsersDataFolder)
{
    ASSERT_TRUE(waitFor([&] { return probe_->pixel(a_.child, kFilterTitleX, kFilterTitleY) == kTitleBar; }));
    // The master panel's Patches lamp, then the first row of the list (the
    // one sound), then its star.
    click(a_, 988 + 8 + 8, 183 + 8 + 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    click(a_, 320 + 8, 164 + 8);
    ASSERT_TRUE(waitFor([&] { return a_.written().size() >= 2; })) << "loading wrote no port";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::map<std::uint32_t, float> last;
    for (const auto& [index, value] : a_.written()) last[index] = value;
    EXPECT_EQ(last.size(), 2u) << "only the ports whose value the sound changes";
    EXPECT_EQ(last[port("filter_cutoff")], 500.0f);
    EXPECT_EQ(last[port("filter_resonance")], 0.5f);
    EXPECT_TRUE(b_.written().empty());
    int gestures = 0;
    EXPECT_TRUE(oneGestureEach(a_, &gestures));
    EXPECT_EQ(gestures, 1) << "loading a sound is one gesture over its ports";

    click(a_, 706 + 8, 164 + 8);
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(patches() / "favorites.txt"); }));
    EXPECT_EQ(readFile(patches() / "favorites.txt"), "Dark Tone\n");

    // Saving: a click selects the name in the field, typing replaces it;
    // on Enter the sound is saved under the new name in the data folder.
    click(a_, 400 + 8, 114 + 8);
    runAndCapture({"xdotool", "type", "--delay", "60", "Dark Tone 2"}, {{"DISPLAY", screen_.display()}});
    runAndCapture({"xdotool", "key", "Return"}, {{"DISPLAY", screen_.display()}});
    const std::filesystem::path saved = patches() / "Dark Tone 2.json";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(saved); })) << "not saved in the data folder";
    EXPECT_NE(readFile(saved).find("\"filter_cutoff\": 500"), std::string::npos) << readFile(saved);
}

// The shared object a host loads links no SDL (whose global state would be
// the host's) and exports its descriptor alone.
TEST(PluginWindowLibrary, ExportsOnlyItsDescriptorAndLinksNoSdl)
{
    int status = -1;
    const std::string symbols = runAndCapture({"nm", "-D", "--defined-only", kUiLibrary}, {}, &status);
    ASSERT_EQ(status, 0);
    std::set<std::string> exported;
    std::istringstream lines(symbols);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string address, type, name;
        words >> address >> type >> name;
        // The linker's own markers of where the image's data ends are no symbols of ours.
        if (name == "_edata" || name == "_end" || name == "__bss_start") continue;
        exported.insert(name);
    }
    EXPECT_EQ(exported, (std::set<std::string>{"lv2ui_descriptor"})) << symbols;

    const std::string dynamic = runAndCapture({"readelf", "-d", kUiLibrary}, {}, &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(dynamic.find("(NEEDED)"), std::string::npos);
    EXPECT_EQ(dynamic.find("SDL"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("rtmidi"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("jack"), std::string::npos) << dynamic;
}
