// The panels run their frames while the renderer plays notes on its own
// thread and bound controllers move knobs from another, as the program's
// audio and MIDI threads do. Built under ThreadSanitizer, this shows that
// every field the panels share with those threads is read and written whole.
#include <atomic>
#include <cstdint>
#include <set>
#include <thread>

#include "panel_fixture.h"
#include "patch_format/patch_file.h"
#include "temp_dir.h"
#include "ui/frame.h"

TEST_F(PanelTest, FramesRunWhileTheRendererPlaysAndControllersMoveKnobs)
{
    frame();  // registers every control
    Voice& t = synth->voices[0];
    midiBindController(midi.get(), 21, &t.osc[1].modDepth[1], -1200.0f, 1200.0f, 111);
    midiBindController(midi.get(), 22, &t.filter.cutoff, 20.0f, 20000.0f, 400);

    std::atomic<bool> running{true};
    std::thread audio([&] {
        std::int16_t block[64];
        while (running.load()) synthFillBuffer(synth.get(), block, 64);
    });
    std::thread midiInput([&] {
        for (int i = 0; running.load(); ++i) {
            const unsigned value = static_cast<unsigned>(i % 128);
            midiHandleMessage(midi.get(), 0xB0u | (21u << 8) | (value << 16));
            midiHandleMessage(midi.get(), 0xB0u | (22u << 8) | (value << 16));
            if (i % 50 == 0) midiHandleMessage(midi.get(), 0x90u | (60u << 8) | (100u << 16));
            if (i % 50 == 25) midiHandleMessage(midi.get(), 0x80u | (60u << 8));
            if (i % 100 == 10) midiHandleMessage(midi.get(), 0xC0u | (static_cast<unsigned>(i / 100 % 3) << 8));
            std::this_thread::yield();
        }
    });

    // The user clicks lamps and icons and drags the filter's resonance knob
    // while all that goes on; the stage line shows a stage each frame.
    const std::set<std::string> stages = {"IDLE", "ATTACK", "DECAY", "SUSTAIN", "RELEASE"};
    int shownStages = 0;
    for (int round = 0; round < 40; ++round) {
        click(216, 20);                    // oscillator 0 Active
        click(196, 220);                   // oscillator 0 L0 of the pitch row
        click(60 + 18 * (round % 4), 56);  // a waveform icon
        click(662, 56);                    // filter BP
        in.nextFrame().mouseAt(767, 86).press();  // the resonance knob's centre
        frame();
        in.nextFrame().mouseAt(767, 86 - static_cast<float>(round % 20)).hold();
        frame();
        in.nextFrame().release();
        frame();
        shownStages += stages.count(textAt(302, 214).text) ? 1 : 0;
    }
    running.store(false);
    audio.join();
    midiInput.join();

    EXPECT_EQ(shownStages, 40) << "a frame showed no stage";
    EXPECT_EQ(loadShared(t.osc[0].active), 1) << "an even number of clicks on Active";
    EXPECT_EQ(loadShared(t.osc[0].modRouting[1]), MOD_NONE) << "an even number of clicks on L0";
    EXPECT_EQ(loadShared(t.filter.type), FILTER_BP);
    const float res = loadShared(t.filter.resonance);
    EXPECT_GE(res, 0.0f);
    EXPECT_LE(res, 0.99f);
    const float depth = loadShared(t.osc[1].modDepth[1]);
    EXPECT_GE(depth, -1200.0f);
    EXPECT_LE(depth, 1200.0f);
}

TEST_F(PanelTest, TheFrameWatchReadsWhatTheRendererAndControllersWriteWhole)
{
    // The loop's turns compare what the last frame read with the present
    // state while the renderer watches the shared state after every block
    // (to wake the loop) and a MIDI thread moves a bound knob, plays notes,
    // hands over a controller for MIDI learn and asks for programs, which the
    // frames load from patches/ of a working folder of the test's own.
    TempDir dir;
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directory("patches");
    ASSERT_EQ(patchSave(synth.get(), "patches/A.json"), 1);
    ASSERT_EQ(patchSave(synth.get(), "patches/B.json"), 1);
    auto watch = std::make_unique<FrameWatch>();
    midiBindController(midi.get(), 22, &synth->voices[0].filter.cutoff, 20.0f, 20000.0f, 400);
    std::atomic_ref<int>(midi->learnArmed).exchange(1);

    std::atomic<bool> running{true};
    std::atomic<int> wakes{0};
    std::thread audio([&] {
        SharedShown seen{};
        std::int16_t block[64];
        while (running.load()) {
            synthFillBuffer(synth.get(), block, 64);
            if (uiSharedShownChanged(&seen, synth.get(), midi.get())) wakes.fetch_add(1);
        }
    });
    std::thread midiInput([&] {
        for (int i = 0; running.load(); ++i) {
            midiHandleMessage(midi.get(), 0xB0u | (22u << 8) | (static_cast<unsigned>(i % 128) << 16));
            if (i % 50 == 0) midiHandleMessage(midi.get(), 0x90u | (60u << 8) | (100u << 16));
            if (i % 50 == 25) midiHandleMessage(midi.get(), 0x80u | (60u << 8));
            if (i % 100 == 10) midiHandleMessage(midi.get(), 0xC0u | (static_cast<unsigned>(i / 100 % 3) << 8));
            std::this_thread::yield();
        }
    });
    int ran = 0;
    // At least 400 turns, and on until the renderer has seen a few changes
    // and a frame has loaded a program (the MIDI thread, which asks for one
    // from its 11th turn on, may not have come that far yet on a busy machine).
    for (int i = 0; i < 400 || ((wakes.load() < 3 || !ui->currentPatch[0]) && i < 1000000); ++i) {
        in.nextFrame();
        if (!uiFrameDue(watch.get(), ui.get(), synth.get(), midi.get())) continue;
        painter.reset();
        uiFrameWatched(watch.get(), ui.get(), synth.get(), midi.get());
        ++ran;
    }
    running.store(false);
    audio.join();
    midiInput.join();

    // Once the others have stopped, the next frame shows where they left
    // everything, and after it none is due.
    for (int i = 0; i < 3 && uiFrameDue(watch.get(), ui.get(), synth.get(), midi.get()); ++i) {
        in.nextFrame();
        uiFrameWatched(watch.get(), ui.get(), synth.get(), midi.get());
    }
    in.nextFrame();
    EXPECT_FALSE(uiFrameDue(watch.get(), ui.get(), synth.get(), midi.get()));
    EXPECT_GT(ran, 1);
    EXPECT_GE(wakes.load(), 3);
    EXPECT_TRUE(std::string(ui->currentPatch) == "A" || std::string(ui->currentPatch) == "B")
        << "no program change was loaded: '" << ui->currentPatch << "'";
    std::filesystem::current_path(saved);
}
