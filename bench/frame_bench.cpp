// Cost of one frame of the window's contents on the main thread: every panel
// and the master panel laid out and hit-tested, recorded, and compared with
// the frame on screen. An unchanged frame stops there; a changed one (a knob
// being dragged) is passed on to the painter as well. The painter here draws
// nothing, so this is what the program itself spends, not the renderer.
//
// The frame loop runs a frame only when the frame watch finds it due: the
// check of an unchanged frame is what a loop turn costs instead, and the
// renderer's look at the shared state after each block is what waking the
// loop costs the audio thread.
#include <benchmark/benchmark.h>

#include <memory>

#include "canvas/frame_recorder.h"
#include "midi/midi.h"
#include "synth/synth.h"
#include "ui/frame.h"
#include "ui/toolkit.h"
#include "ui/viewport.h"

namespace {

// Counts the calls that reach it; textures get ids and nothing else.
class CountingPainter final : public Painter {
public:
    long calls = 0;
    void clear(Color) override { ++calls; }
    void setCamera(const Camera2D&) override { ++calls; }
    void fillRect(Rect, Color) override { ++calls; }
    void outlineRect(Rect, Color) override { ++calls; }
    void line(Vec2, Vec2, Color) override { ++calls; }
    void texture(Texture, Rect, Rect, Vec2, float, Color) override { ++calls; }
    Texture loadTexture(const unsigned char*, unsigned int) override { return Texture{++nextId, 128, 112}; }
    void unloadTexture(Texture) override {}

private:
    int nextId = 0;
};

struct Window {
    std::unique_ptr<Synth> synth = std::make_unique<Synth>();
    std::unique_ptr<MidiContext> midi = std::make_unique<MidiContext>();
    std::unique_ptr<UiContext> ui = std::make_unique<UiContext>();
    Camera2D camera{{0, 0}, {0, 0}, 0, 1};
    CountingPainter screen;
    FrameRecorder recorder{screen};
    InputSnapshot input{};

    Window()
    {
        synthInit(synth.get(), 48000.0f);
        midiInit(midi.get(), synth.get());
        input.screenWidth = 1036;
        input.screenHeight = 726;
        recomputeViewPort(&camera, kCanvasWidth, kCanvasHeight, kCanvasMargin, 1036, 726);
        uiInit(ui.get(), midi.get(), &camera, &recorder);
        ui->input = &input;
    }

    // One frame as the loop draws it; returns whether it reached the painter.
    int frame()
    {
        synthSyncVoices(synth.get());
        ui->painter = &recorder;
        recorder.setCamera(camera);
        recorder.clear({189, 168, 131, 255});
        uiFrame(ui.get(), synth.get(), midi.get());
        input.leftPressed = 0;
        input.time += 1.0 / 120.0;
        return recorder.finishFrame();
    }
};

void BM_FrameUnchanged(benchmark::State& state)
{
    Window w;
    w.input.mouseX = 600;  // over the background, nothing held
    w.input.mouseY = 600;
    w.frame();
    long drawn = 0;
    for (auto _ : state) drawn += w.frame();
    state.counters["frames_drawn"] = static_cast<double>(drawn);
}
BENCHMARK(BM_FrameUnchanged);

void BM_FrameWhileDraggingAKnob(benchmark::State& state)
{
    Window w;
    // Oscillator 0's Gain knob at mid range, grabbed at its centre and moved
    // 90 units up and down, so that every frame turns it.
    w.synth->voices[0].osc[0].gain = 2.0f;
    w.input.mouseX = 8 + 198.67f;
    w.input.mouseY = 8 + 98;
    w.input.leftPressed = 1;
    w.input.leftDown = 1;
    w.frame();
    long drawn = 0;
    const long before = w.screen.calls;
    float step = -1;
    for (auto _ : state) {
        w.input.mouseY += step;
        if (w.input.mouseY < 8 + 98 - 90 || w.input.mouseY > 8 + 98 + 90) step = -step;
        drawn += w.frame();
    }
    state.counters["frames_drawn"] = static_cast<double>(drawn);
    state.counters["calls_per_frame"] =
        benchmark::Counter(static_cast<double>(w.screen.calls - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameWhileDraggingAKnob);

void BM_FrameCheckUnchanged(benchmark::State& state)
{
    Window w;
    auto watch = std::make_unique<FrameWatch>();
    w.input.mouseX = 600;
    w.input.mouseY = 600;
    for (int i = 0; i < 3; ++i) uiFrameWatched(watch.get(), w.ui.get(), w.synth.get(), w.midi.get());
    w.recorder.discardFrame();
    long due = 0;
    for (auto _ : state) {
        w.input.time += 1.0 / 120.0;
        due += uiFrameDue(watch.get(), w.ui.get(), w.synth.get(), w.midi.get());
    }
    state.counters["frames_due"] = static_cast<double>(due);
}
BENCHMARK(BM_FrameCheckUnchanged);

void BM_SharedStateLookAfterABlock(benchmark::State& state)
{
    Window w;
    SharedShown seen{};
    long changed = 0;
    for (auto _ : state) changed += uiSharedShownChanged(&seen, w.synth.get(), w.midi.get());
    state.counters["changes"] = static_cast<double>(changed);
}
BENCHMARK(BM_SharedStateLookAfterABlock);

}  // namespace
