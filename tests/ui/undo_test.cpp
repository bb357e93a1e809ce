// Undo and redo in scripted frames of the whole frame loop: each kind of
// edit is one step that Ctrl+Z takes back to the very words before it and
// Ctrl+Shift+Z / Ctrl+Y brings back; a drag and a wheel burst are one step
// each; the history keeps at least 200 steps; the window title marks a
// sound that differs from the patch it came from.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menu_fixture.h"
#include "patch_format/patch_file.h"
#include "ui/undo.h"

namespace fs = std::filesystem;

namespace {

using Words = std::vector<std::uint32_t>;

constexpr float kCutoffX = 673, kCutoffY = 86;
constexpr float kResonanceX = 767, kResonanceY = 86;
constexpr float kFilterActiveX = 806, kFilterActiveY = 20;  // the filter panel's "Active" lamp
constexpr float kOsc0SquareX = 56, kOsc0SquareY = 56;       // oscillator 0's third waveform icon
constexpr float kPatchesLampX = 996, kPatchesLampY = 191;
constexpr float kLearnLampX = 996, kLearnLampY = 222;
constexpr float kFirstRowX = 400, kFirstRowY = 164;  // the browser's first row

class UndoTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        if (HasFatalFailure()) return;
        undoClear(history.get());
        ui->undo = history.get();
        fs::create_directories("patches");
        Synth s{};
        synthInit(&s, 48000.0f);
        s.masterVolume = 0.3f;
        s.voices[0].filter.cutoff = 1234.0f;
        ASSERT_EQ(patchSave(&s, "patches/Warm Pad.json"), 1);
        loop();
    }

    Words words() const
    {
        Words w(kMaxSoundParams, 0);
        w.resize(static_cast<std::size_t>(soundParamsRead(synth.get(), w.data())));
        return w;
    }
    void undo()
    {
        in.nextFrame().undo();
        loop();
    }
    void redo()
    {
        in.nextFrame().redo();
        loop();
    }
    void drag(float x, float y, float dy)
    {
        in.nextFrame().mouseAt(x, y).press();
        loop();
        for (int i = 1; i <= 4; ++i) {
            in.nextFrame().mouseAt(x, y - dy * static_cast<float>(i) / 4);
            loop();
        }
        in.nextFrame().release();
        loop();
    }
    void wheel(float x, float y, int notches)
    {
        for (int i = 0; i < notches; ++i) {
            in.nextFrame().mouseAt(x, y).wheel(1);
            loop();
        }
    }

    std::unique_ptr<UndoHistory> history = std::make_unique<UndoHistory>();
};

}  // namespace

TEST_F(UndoTest, EachKindOfEditIsOneStepThatUndoAndRedoRestoreExactly)
{
    struct Edit {
        const char* kind;
        std::function<void()> run;
    };
    const Edit edits[] = {
        {"program change",
         [&] {
             midiHandleMessage(midi.get(), 0xC0u);
             loop();
         }},
        {"drag", [&] { drag(kCutoffX, kCutoffY, 40); }},
        {"wheel burst", [&] { wheel(kResonanceX, kResonanceY, 5); }},
        {"lamp", [&] { clickAt(kFilterActiveX, kFilterActiveY); }},
        {"choice", [&] { clickAt(kOsc0SquareX, kOsc0SquareY); }},
        {"random",
         [&] {
             clickAt(kPatchesLampX, kPatchesLampY);
             clickAt(510, 306);  // Random
             EXPECT_STREQ(ui->currentPatch, "") << "a random sound is no patch";
             in.nextFrame().escape();
             loop();
         }},
        {"init",
         [&] {
             clickAt(kPatchesLampX, kPatchesLampY);
             clickAt(428, 306);  // Init
             clickAt(330, 215);               // Yes
             in.nextFrame().escape();
             loop();
         }},
        {"patch load",
         [&] {
             clickAt(kPatchesLampX, kPatchesLampY);
             clickAt(kFirstRowX, kFirstRowY);
             in.nextFrame().escape();
             loop();
         }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.kind);
        const Words before = words();
        const std::string nameBefore = ui->currentPatch;
        const int stepsBefore = history->done;
        e.run();
        const Words after = words();
        const std::string nameAfter = ui->currentPatch;
        ASSERT_NE(after, before) << "the edit changed nothing";
        EXPECT_EQ(history->done, stepsBefore + 1) << "one step";

        undo();
        EXPECT_EQ(words(), before);
        EXPECT_EQ(ui->currentPatch, nameBefore);
        redo();
        EXPECT_EQ(words(), after);
        EXPECT_EQ(ui->currentPatch, nameAfter);
    }
    const Words last = words();
    // What a controller moves on its own is no step (the redo below puts
    // back the loaded patch's volume over it).
    const int steps = history->done;
    storeShared(synth->masterVolume, 0.9f);
    loop();
    EXPECT_EQ(history->done, steps);

    // All the way back, and all the way forward again.
    while (history->done > 0) undo();
    EXPECT_EQ(ui->currentPatch, std::string());
    redo();
    int redone = 1;
    while (history->done < history->count) {
        redo();
        ++redone;
    }
    EXPECT_EQ(redone, 8);
    EXPECT_EQ(words(), last);
}

TEST_F(UndoTest, UndoingALearnRestoresThePreviousBinding)
{
    const auto learnCutoff = [&](unsigned int cc) {
        clickAt(kLearnLampX, kLearnLampY);
        clickAt(kCutoffX, kCutoffY);
        midiHandleMessage(midi.get(), 0xB0u | (cc << 8) | (5u << 16));
        loop();
        ASSERT_EQ(ui->learnState, LEARN_IDLE);
    };
    ASSERT_NO_FATAL_FAILURE(learnCutoff(74));
    ASSERT_TRUE(std::atomic_ref<int>(midi->ccMap[74].bound).load());
    midiBindController(midi.get(), 75, &synth->voices[0].filter.resonance, 0, 0.5f, 401);
    ASSERT_NO_FATAL_FAILURE(learnCutoff(75));  // takes 75 from the resonance
    EXPECT_EQ(midi->ccMap[75].controlId, 400);

    undo();
    EXPECT_EQ(midi->ccMap[75].controlId, 401) << "the resonance has its controller back";
    EXPECT_EQ(midi->ccMap[75].max, 0.5f);
    EXPECT_EQ(midi->ccMap[75].target, &synth->voices[0].filter.resonance);
    undo();
    EXPECT_FALSE(std::atomic_ref<int>(midi->ccMap[74].bound).load()) << "74 was free before its learn";
    redo();
    EXPECT_TRUE(std::atomic_ref<int>(midi->ccMap[74].bound).load());
    EXPECT_EQ(midi->ccMap[74].controlId, 400);
}

TEST_F(UndoTest, TheHistoryKeepsAtLeastTwoHundredSteps)
{
    const Words start = words();
    for (int i = 0; i < 210; ++i) clickAt(kFilterActiveX, kFilterActiveY);
    EXPECT_GE(history->count, 210);
    for (int i = 0; i < 210; ++i) undo();
    EXPECT_EQ(words(), start);
    EXPECT_EQ(history->done, 0);
    // A new edit after undoing drops what could have been redone.
    clickAt(kFilterActiveX, kFilterActiveY);
    EXPECT_EQ(history->count, 1);
    redo();
    EXPECT_EQ(history->done, 1);
}

TEST_F(UndoTest, TheTitleMarksASoundThatDiffersFromItsPatch)
{
    EXPECT_STREQ(ui->windowTitle, "Quavermill");
    clickAt(kPatchesLampX, kPatchesLampY);
    clickAt(kFirstRowX, kFirstRowY);
    EXPECT_STREQ(ui->windowTitle, "Quavermill - Warm Pad");
    in.nextFrame().escape();
    loop();
    drag(kCutoffX, kCutoffY, 20);
    EXPECT_STREQ(ui->windowTitle, "Quavermill - Warm Pad *");
    undo();
    EXPECT_STREQ(ui->windowTitle, "Quavermill - Warm Pad");
    undo();  // the load
    EXPECT_STREQ(ui->windowTitle, "Quavermill");
    redo();
    redo();
    EXPECT_STREQ(ui->windowTitle, "Quavermill - Warm Pad *");
}

// A/B: the first switch makes B a copy of A; then each switch puts the sound
// away and brings the other back exactly, with its name; each slot keeps its
// own history and changed mark.
TEST_F(UndoTest, ABCompareSwitchesBetweenTwoSoundsEachWithItsOwnHistory)
{
    const std::unique_ptr<UndoHistory> slotB = std::make_unique<UndoHistory>();
    UndoHistory& b = *slotB;
    undoClear(&b);
    ui->otherUndo = &b;
    clickAt(kPatchesLampX, kPatchesLampY);
    clickAt(kFirstRowX, kFirstRowY);  // Warm Pad in A
    const Words a = words();
    const auto toggle = [&] { clickAt(592, 306); };

    toggle();
    EXPECT_EQ(ui->compareSlot, 1);
    EXPECT_EQ(words(), a) << "B starts as a copy of A";
    EXPECT_STREQ(ui->windowTitle, "Quavermill - Warm Pad [B]");
    EXPECT_EQ(ui->undo, &b);
    EXPECT_EQ(b.done, 0) << "the switch is no step";
    in.nextFrame().escape();
    loop();
    drag(kCutoffX, kCutoffY, 30);
    const Words edited = words();
    ASSERT_NE(edited, a);
    EXPECT_STREQ(ui->windowTitle, "Quavermill - Warm Pad [B] *");

    clickAt(kPatchesLampX, kPatchesLampY);
    toggle();
    EXPECT_EQ(words(), a);
    EXPECT_STREQ(ui->windowTitle, "Quavermill - Warm Pad [A]");
    undo();  // A's own last step: the load
    EXPECT_STREQ(ui->currentPatch, "");
    redo();
    toggle();
    EXPECT_EQ(words(), edited);
    undo();  // B's drag
    EXPECT_EQ(words(), a);
    EXPECT_STREQ(ui->windowTitle, "Quavermill - Warm Pad [B]");
    ui->undo = ui->otherUndo = nullptr;
}
