// What the plugin's own window costs a host: one idle call while nothing
// changes (the window draws nothing), and one that draws and shows a frame
// because the host moved a port. Needs an X display (DISPLAY; Xvfb will do):
// the window opens as a top-level window there, loaded from the build's
// bundle as a host loads it.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <lv2/ui/ui.h>

#include <cstdlib>
#include <cstring>

#include "lv2/ports.h"

namespace {

// A host's calls per second to the idle interface (a display's refresh rate).
constexpr double kIdleRate = 60.0;

void noWrite(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

class Window {
public:
    Window()
    {
        if (!std::getenv("DISPLAY")) return;
        library_ = dlopen(LV2_BUNDLE "/quavermill_ui.so", RTLD_NOW | RTLD_LOCAL);
        if (!library_) return;
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library_, "lv2ui_descriptor"));
        ui_ = entry ? entry(0) : nullptr;
        if (!ui_) return;
        idle_ = static_cast<const LV2UI_Idle_Interface*>(ui_->extension_data(LV2_UI__idleInterface));
        const LV2_Feature* features[] = {nullptr};
        LV2UI_Widget widget = nullptr;
        handle_ = ui_->instantiate(ui_, kLv2PluginUri, LV2_BUNDLE, noWrite, nullptr, &widget, features);
        for (int i = 0; handle_ && i < 50; ++i) idle_->idle(handle_);  // mapped, drawn, settled
    }
    ~Window()
    {
        if (handle_) ui_->cleanup(handle_);
        if (library_) dlclose(library_);
    }
    bool ok() const { return handle_ && idle_; }
    void idle() { idle_->idle(handle_); }
    void portEvent(std::uint32_t port, float value) { ui_->port_event(handle_, port, sizeof value, 0, &value); }

private:
    void* library_ = nullptr;
    const LV2UI_Descriptor* ui_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    LV2UI_Handle handle_ = nullptr;
};

std::uint32_t cutoffPort()
{
    for (std::uint32_t i = 0; i < lv2PortCount(); ++i) {
        if (std::strcmp(lv2PortSymbol(i), "filter_cutoff") == 0) return i;
    }
    return 0;
}

void report(benchmark::State& state)
{
    // The share of one core the window takes at the host's idle rate: the
    // processor time of a call (the X server's drawing not counted) times
    // the calls a second, in percent.
    state.counters["core_percent_at_60Hz"] = benchmark::Counter(
        1.0 / (kIdleRate * 100.0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

static void BM_PluginWindowIdleNothingChanged(benchmark::State& state)
{
    Window window;
    if (!window.ok()) {
        state.SkipWithError("no X display, or the window did not open");
        return;
    }
    for (auto _ : state) window.idle();
    report(state);
}
BENCHMARK(BM_PluginWindowIdleNothingChanged);

static void BM_PluginWindowIdleHostMovedAKnob(benchmark::State& state)
{
    Window window;
    if (!window.ok()) {
        state.SkipWithError("no X display, or the window did not open");
        return;
    }
    const std::uint32_t cutoff = cutoffPort();
    bool high = false;
    for (auto _ : state) {
        high = !high;
        window.portEvent(cutoff, high ? 12000.0f : 400.0f);
        window.idle();
    }
    report(state);
}
BENCHMARK(BM_PluginWindowIdleHostMovedAKnob);
