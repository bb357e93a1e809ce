// The frame watch: a turn of the loop runs a frame only when uiFrameDue says
// it could draw something new. Driven by scripted frames of the whole frame
// through a recording painter, with a real synthesizer, renderer and MIDI
// decoder behind it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "canvas/frame_recorder.h"
#include "menu_fixture.h"
#include "synth/shared_value.h"
#include "ui/controls.h"
#include "ui/draw.h"
#include "ui/palette.h"

namespace {

// Places on the canvas, as the frame loop puts the panels.
constexpr float kVolumeKnobX = 920, kVolumeKnobY = 52;  // the Volume knob's centre (its picture's origin)
constexpr float kVoiceLampsX = 920, kVoiceLampsY = 106;  // voice 0's lamp; four to a row, 18 apart
constexpr float kLearnLampX = 988, kLearnLampY = 214;
constexpr float kPatchesLampX = 988, kPatchesLampY = 183;
constexpr float kNameFieldX = 400, kNameFieldY = 114;  // inside the patch browser's name field
constexpr float kCaretY = 108;  // the row of the caret of the name field
constexpr float kStageY = 214;                         // the amplitude envelope's stage text
constexpr float kCutoffX = 673, kCutoffY = 86;         // the filter panel's Cutoff knob

class FrameWatchTest : public MenuTest {
protected:
    // One turn of the frame loop without the window: the frame runs only
    // when it is due. Returns whether it ran; the painter then holds its
    // drawing, and nothing otherwise.
    bool turn()
    {
        painter.reset();
        boxesFrom = 0;
        if (!uiFrameDue(watch.get(), ui.get(), synth.get(), midi.get())) return false;
        uiFrameWatched(watch.get(), ui.get(), synth.get(), midi.get());
        return true;
    }
    // Turns with no input until one is not due: what the last frames
    // changed has been drawn. Returns how many frames ran.
    int settle()
    {
        int ran = 0;
        while (ran < 10 && turn()) {
            ++ran;
            in.nextFrame();
        }
        return ran;
    }

    // Where the Volume knob points in the last frame (NaN when not drawn).
    float volumeKnobRotation() const
    {
        for (const PaintCall& c : painter.texturesFrom(tilesId)) {
            if (c.rect.x == kVolumeKnobX && c.rect.y == kVolumeKnobY) return c.rotation;
        }
        return std::numeric_limits<float>::quiet_NaN();
    }
    int voiceLamp(int voice) const
    {
        return tileAt(kVoiceLampsX + 18.0f * static_cast<float>(voice % 4), kVoiceLampsY + 18.0f * (voice / 4)).index;
    }
    bool drewText(const std::string& text, float y) const
    {
        for (const DrawnText& t : painter.texts(fontId)) {
            if (t.text == text && t.y == y) return true;
        }
        return false;
    }
    void controlChange(unsigned int cc, unsigned int value)
    {
        midiHandleMessage(midi.get(), 0xB0u | (cc << 8) | (value << 16));
    }

    std::unique_ptr<FrameWatch> watch = std::make_unique<FrameWatch>();
};

}  // namespace

TEST_F(FrameWatchTest, AFrameWithNoInputAndNoChangeDoesNoWork)
{
    storeShared(synth->lfo[0].active, 1);
    in.mouseAt(700, 650);  // over the background
    // The first frame, and the one after it that shows the controls it registered.
    EXPECT_GE(settle(), 1);

    // Two seconds of frames while the renderer runs on: the LFO moves, no
    // voice is busy, and nothing the window shows changes.
    const float lfoPhase = loadShared(synth->lfo[0].phase);
    std::vector<std::int16_t> block(256);
    for (int i = 0; i < 240; ++i) {
        in.nextFrame();
        if (i % 4 == 0) synthFillBuffer(synth.get(), block.data(), static_cast<int>(block.size()));
        EXPECT_FALSE(turn()) << "frame " << i;
        EXPECT_TRUE(painter.calls.empty());
    }
    EXPECT_NE(loadShared(synth->lfo[0].phase), lfoPhase) << "the renderer ran";
    EXPECT_EQ(watch->clockUntil, std::numeric_limits<double>::infinity()) << "nothing drawn reads the clock";
}

TEST_F(FrameWatchTest, EachChangeAFrameShowsIsDrawnInTheFrameItHappensIn)
{
    midiBindController(midi.get(), 7, &synth->masterVolume, 0.0f, 1.0f, 300);
    settle();
    const float restingKnob = volumeKnobRotation();

    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> shown;  // checks the frame that ran
    };
    const std::vector<Case> cases = {
        {"a voice becoming busy", [&] { storeShared(synth->voices[5].active, 1); },
         [&] { EXPECT_EQ(voiceLamp(5), TILE_LAMP_ON); }},
        {"a voice ending", [&] { storeShared(synth->voices[5].active, 0); },
         [&] { EXPECT_EQ(voiceLamp(5), TILE_LAMP_OFF); }},
        {"a stage changing", [&] { storeShared(synth->voices[0].ampEnv.stage, static_cast<int>(ENV_RELEASE)); },
         [&] { EXPECT_TRUE(drewText("Stage: RELEASE", kStageY)); }},
        {"a controller moving a knob", [&] { controlChange(7, 0); },
         [&] {
             EXPECT_EQ(loadShared(synth->masterVolume), 0.0f);
             EXPECT_NE(volumeKnobRotation(), restingKnob);
         }},
        {"a parameter set elsewhere (a patch loaded)", [&] { storeShared(synth->masterVolume, 0.3f); },
         [&] { EXPECT_NE(volumeKnobRotation(), restingKnob); }},
        {"a menu opening", [&] { ui->aboutOpen = 1; }, [&] { EXPECT_TRUE(drewText("About Quavermill", 166)); }},
        {"a menu closing", [&] { ui->aboutOpen = 0; }, [&] { EXPECT_FALSE(drewText("About Quavermill", 166)); }},
        {"the device list after a rescan",
         [&] {
             ui->midiMenuOpen = 1;
             settle();
             listDevices({MidiDevice{3, 0, "New Keys"}});
         },
         [&] { EXPECT_TRUE(drewText("[3:0] New Keys", 150)); }},
        {"the mouse moving", [&] { in.nextFrame().mouseAt(650, 640); }, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_TRUE(turn());
        c.shown();
        in.nextFrame();
        settle();
        EXPECT_FALSE(turn()) << "and then no more";
    }
}

TEST_F(FrameWatchTest, EachMouseMoveOfADragTurnsTheKnobInItsFrame)
{
    settle();
    in.nextFrame().mouseAt(kVolumeKnobX, kVolumeKnobY).press();
    ASSERT_TRUE(turn());
    settle();  // held still: nothing new
    float volume = loadShared(synth->masterVolume);
    float rotation = std::numeric_limits<float>::quiet_NaN();
    for (float y : {40.0f, 30.0f, 20.0f}) {
        SCOPED_TRACE(y);
        // The knob is drawn before it reads the mouse: the frame of the move
        // turns the value, and the next frame, due without input, shows it.
        in.nextFrame().mouseAt(kVolumeKnobX, y);
        ASSERT_TRUE(turn());
        EXPECT_GT(loadShared(synth->masterVolume), volume);
        volume = loadShared(synth->masterVolume);
        in.nextFrame();
        ASSERT_TRUE(turn());
        EXPECT_FALSE(volumeKnobRotation() <= rotation);
        rotation = volumeKnobRotation();
        in.nextFrame();
        EXPECT_FALSE(turn());
    }
}

TEST_F(FrameWatchTest, AQuickClickThatClosesABoxMakesTheNextFrameDueAtOnce)
{
    // Pointer moved, pressed and released in one batch, as a tap comes: the
    // frame of the click closes the box but drew it first, and no later
    // event will come to wake the loop. The loop sleeps until the watch's
    // clockUntil (or half a second, or an event): it must be now.
    struct Case {
        const char* what;
        std::function<void()> open;
        float x, y;  // the box's close tile
        std::function<bool()> shown;
    };
    const std::vector<Case> cases = {
        {"the About box", [&] { ui->aboutOpen = 1; }, 704, 170, [&] { return drewText("About Quavermill", 166); }},
        {"the patch browser", [&] { uiOpenPatchMenu(ui.get()); }, 706, 90, [&] { return drewText("Patches", 86); }},
    };
    in.mouseAt(700, 650);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        settle();
        in.nextFrame().mouseAt(c.x, c.y).press().release();
        ASSERT_TRUE(turn());
        EXPECT_EQ(ui->aboutOpen + ui->patchMenuOpen, 0) << "the click closed it";
        EXPECT_TRUE(c.shown()) << "in a frame that still drew it";
        EXPECT_LE(watch->clockUntil, in.snapshot().time) << "the next frame waits for the next wake";

        in.nextFrame();
        ASSERT_TRUE(turn());
        EXPECT_FALSE(c.shown());
        in.nextFrame();
        settle();
        EXPECT_EQ(watch->clockUntil, std::numeric_limits<double>::infinity()) << "and then nothing is due";
        EXPECT_FALSE(turn());
    }
}

TEST_F(FrameWatchTest, TheLearnBlinkAndTheCaretComeAgainWhenTheirClockSteps)
{
    // Learning: the lamp blinks every quarter second, and a controller
    // captured by the MIDI thread completes the learn without any input.
    in.time(10.01);
    clickAt(kLearnLampX + 8, kLearnLampY + 8);
    clickAt(kCutoffX, kCutoffY);
    ASSERT_EQ(ui->learnState, LEARN_LISTEN);
    settle();
    EXPECT_EQ(watch->clockUntil, 10.25);
    const Color before = tileAt(kLearnLampX, kLearnLampY).tint;
    in.nextFrame().time(10.2499);
    EXPECT_FALSE(turn()) << "the blink holds until its step";
    in.nextFrame().time(10.25);
    ASSERT_TRUE(turn());
    const Color after = tileAt(kLearnLampX, kLearnLampY).tint;
    EXPECT_FALSE(sameColor(before, after));
    EXPECT_TRUE(sameColor(after, palette::kYellow) || sameColor(after, palette::kYellowDark));
    EXPECT_EQ(watch->clockUntil, 10.5);

    controlChange(20, 64);
    ASSERT_TRUE(turn());
    EXPECT_EQ(ui->learnState, LEARN_IDLE);
    settle();
    EXPECT_EQ(watch->clockUntil, std::numeric_limits<double>::infinity()) << "no blink once learnt";

    // The caret of the focused name field blinks every half second.
    clickAt(kPatchesLampX + 8, kPatchesLampY + 8);
    clickAt(kNameFieldX, kNameFieldY);
    ASSERT_EQ(ui->textFocusId, 900);
    in.nextFrame().time(20.1);
    ASSERT_TRUE(turn());
    EXPECT_TRUE(drewText("|", kCaretY)) << "shown in the first half of a second";
    settle();
    EXPECT_EQ(watch->clockUntil, 20.5);
    in.nextFrame().time(20.5);
    ASSERT_TRUE(turn());
    EXPECT_FALSE(drewText("|", kCaretY)) << "hidden in the second half";
}

TEST_F(FrameWatchTest, WhatTheFrameShowsOfTheSynthesizerIsAllInTheSharedState)
{
    // The renderer's own state (phases, levels, filter memory, the other
    // voices' copies of the patch) changes all the time; none of it may show,
    // or a frame that the watch calls unchanged would draw something else.
    // Every word of the synthesizer record that the shared state leaves out
    // is changed in turn, and the frame must draw exactly the same.
    storeShared(synth->voices[0].active, 1);
    storeShared(synth->voices[0].ampEnv.stage, static_cast<int>(ENV_DECAY));
    storeShared(synth->voices[0].modEnv.stage, static_cast<int>(ENV_SUSTAIN));
    FrameRecorder recorder(painter);
    ui->painter = &recorder;
    auto drawsSomethingElse = [&] {
        uiFrame(ui.get(), synth.get(), midi.get());
        return recorder.finishFrame() == 1;
    };
    for (int i = 0; i < 3 && drawsSomethingElse(); ++i) {
    }
    ASSERT_FALSE(drawsSomethingElse());

    SharedShown base;
    uiReadSharedShown(synth.get(), midi.get(), &base);
    auto* bytes = reinterpret_cast<unsigned char*>(synth.get());
    int left = 0;
    for (std::size_t at = 0; at + 4 <= offsetof(Synth, events); at += 4) {
        std::uint32_t original;
        std::memcpy(&original, bytes + at, 4);
        for (const std::uint32_t changed : {0x3F400000u /* 0.75f */, 3u}) {
            if (changed == original) continue;
            std::memcpy(bytes + at, &changed, 4);
            SharedShown now;
            uiReadSharedShown(synth.get(), midi.get(), &now);
            if (uiSameShared(now, base)) {
                ++left;
                EXPECT_FALSE(drawsSomethingElse()) << "byte " << at << " of the Synth shows";
            }
            std::memcpy(bytes + at, &original, 4);
            drawsSomethingElse();  // back to the unchanged picture
        }
    }
    EXPECT_GT(left, 200) << "the running state and the other voices are left out";
}
