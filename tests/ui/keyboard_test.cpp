// The on-screen keyboard and the computer keyboard in scripted frames of the
// whole frame loop: what reaches the synthesizer's note queue (note-ons with
// their velocity, note-offs, all sound off), which keys are lit, and what the
// octave and velocity controls do; and where the panel stands.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "menu_fixture.h"
#include "synth/note_events.h"
#include "ui/palette.h"

namespace {

constexpr float kPanelX = 430, kPanelY = 540;  // where the frame loop puts the keyboard

// The key codes of the computer keys the tests press.
constexpr int kZ = kKeyCodeA + ('Z' - 'A'), kS = kKeyCodeA + ('S' - 'A'), kX = kKeyCodeA + ('X' - 'A'),
              kQ = kKeyCodeA + ('Q' - 'A'), kU = kKeyCodeA + ('U' - 'A'), kM = kKeyCodeA + ('M' - 'A');
constexpr int k2 = kKeyCode1 + 1;

// One event as the renderer would take it: "on 48 v100", "off 48", "all off".
std::string describe(const NoteEvent& e)
{
    switch (e.kind) {
    case NOTE_EVENT_ON: return "on " + std::to_string(e.note) + " v" + std::to_string(e.velocity);
    case NOTE_EVENT_OFF: return "off " + std::to_string(e.note);
    case NOTE_EVENT_ALL_SOUND_OFF: return "all sound off";
    default: return "event " + std::to_string(e.kind);
    }
}

class KeyboardTest : public MenuTest {
protected:
    // What the frames so far posted, oldest first; the queue is emptied.
    std::vector<std::string> posted()
    {
        std::vector<std::string> out;
        NoteEvent e;
        while (noteEventPop(&synth->events, &e)) out.push_back(describe(e));
        return out;
    }
    // The canvas point of a key of the panel (0: the lowest), at a fraction
    // of its length from its back edge and across the middle of its width.
    Vec2 onKey(int key, float along) const
    {
        const Rect r = uiKeyboardKeyRect(kPanelX, kPanelY, key);
        return Vec2{r.x + r.width / 2, r.y + r.height * along};
    }
    void mouseTo(Vec2 p) { in.mouseAt(p.x, p.y); }
    // Frames that press, and then release, one key code each.
    void tap(int code)
    {
        in.nextFrame().keyDown(code);
        loop();
        in.nextFrame().keyUp(code);
        loop();
    }
    // The fill of a key in the last frame; alpha 0 when it was not drawn.
    Color keyFill(int key) const
    {
        const Rect r = uiKeyboardKeyRect(kPanelX, kPanelY, key);
        Color last{0, 0, 0, 0};
        for (const PaintCall& c : painter.of(PaintCall::Kind::FillRect)) {
            if (c.rect == r) last = c.color;
        }
        return last;
    }
    bool lit(int key) const
    {
        const Color c = keyFill(key);
        return sameColor(c, palette::kKeyLitWhite) || sameColor(c, palette::kKeyLitBlack);
    }
    // Renders one block, as the audio thread would, applying the queued events.
    void render()
    {
        std::int16_t block[64];
        synthFillBuffer(synth.get(), block, 64);
    }
};

using Events = std::vector<std::string>;

// What a drawing call covers; a line, the box from one end to the other.
Rect extentOf(const PaintCall& c)
{
    if (c.kind != PaintCall::Kind::Line) return c.rect;
    return Rect{std::min(c.from.x, c.to.x), std::min(c.from.y, c.to.y), std::abs(c.to.x - c.from.x),
                std::abs(c.to.y - c.from.y)};
}

bool inside(Rect r, Rect outer)
{
    return r.x >= outer.x && r.y >= outer.y && r.x + r.width <= outer.x + outer.width &&
           r.y + r.height <= outer.y + outer.height;
}

// The Voice panel (band-limiting, sync, ring) above the strip's left end.
constexpr Rect kVoicePanel{430, 340, 180, 130};

bool overlaps(Rect a, Rect b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

TEST_F(KeyboardTest, ThePanelIsAStripAtTheBottomAndLeavesTheSpaceAboveItEmpty)
{
    // The strip's bottom edge is the Oscillator 1 panel's; above it, up
    // to the master panel's bottom (370), the canvas holds only the Voice
    // panel and stays bare beside it for panels to come. Every call the
    // frame draws in that column, to the canvas's right and bottom edges,
    // lies within the strip or the Voice panel.
    in.nextFrame().press().keyDown(kZ);
    mouseTo(onKey(kKeyboardKeys - 1, 0.5f));  // a lit key at each end
    loop();
    const Rect strip{kPanelX, kPanelY, kKeyboardWidth, kKeyboardHeight};
    EXPECT_TRUE(filled(strip, palette::kBody));
    EXPECT_TRUE(filled(Rect{10, 360, 220, 340}, palette::kBody)) << "the Oscillator 1 panel moved";
    EXPECT_EQ(kPanelY + kKeyboardHeight, 360 + 340);
    EXPECT_TRUE(lit(0));
    EXPECT_TRUE(lit(kKeyboardKeys - 1));

    const Rect column{kPanelX, 370, kCanvasWidth - kPanelX, kCanvasHeight - 370};
    int inStrip = 0;
    for (std::size_t i = 0; i < boxesFrom; ++i) {
        const PaintCall& c = painter.calls[i];
        const bool drawn = c.kind == PaintCall::Kind::FillRect || c.kind == PaintCall::Kind::OutlineRect ||
                           c.kind == PaintCall::Kind::Line || c.kind == PaintCall::Kind::Texture;
        if (!drawn || !overlaps(extentOf(c), column)) continue;
        const Rect r = extentOf(c);
        if (inside(r, kVoicePanel)) continue;
        EXPECT_TRUE(inside(r, strip)) << "call " << i << " at (" << r.x << ", " << r.y << ") " << r.width << " x "
                                      << r.height << " lies outside the strip";
        ++inStrip;
    }
    EXPECT_GT(inStrip, kKeyboardKeys);
    for (int key = 0; key < kKeyboardKeys; ++key) {
        EXPECT_TRUE(inside(uiKeyboardKeyRect(kPanelX, kPanelY, key), strip)) << "key " << key;
    }
}

TEST_F(KeyboardTest, APressStrikesAKeyWithTheVelocityOfWhereItLandsAndADragGlidesFromKeyToKey)
{
    // Velocity 32 at a key's back edge, 127 at its front, evenly between.
    in.nextFrame().press();
    mouseTo(onKey(0, 0.5f));  // C3, halfway down: 32 + 95 / 2
    loop();
    EXPECT_EQ(posted(), (Events{"on 48 v80"}));

    struct Step {
        const char* what;
        int key;      // -1: off the keys, above them
        float along;  // from the back edge
        Events expected;
    };
    const Step steps[] = {
        {"on along the same key", 0, 0.9f, {}},
        {"to D3's front", 2, 1.0f - 1.0f / 100, {"off 48", "on 50 v126"}},
        {"to the back edge of the black key D#3", 3, 0.0f, {"off 50", "on 51 v32"}},
        {"off the keys", -1, 0.0f, {"off 51"}},
        {"back onto E3, a quarter down", 4, 0.25f, {"on 52 v56"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        in.nextFrame().hold();
        mouseTo(s.key >= 0 ? onKey(s.key, s.along) : Vec2{onKey(0, 0).x, kPanelY + 40});
        loop();
        EXPECT_EQ(posted(), s.expected);
    }
    in.nextFrame().release();
    loop();
    EXPECT_EQ(posted(), (Events{"off 52"}));
    // A drag that starts off the keys plays nothing when it crosses them.
    in.nextFrame().press();
    mouseTo(Vec2{onKey(0, 0).x, kPanelY + 40});
    loop();
    in.nextFrame().hold();
    mouseTo(onKey(5, 0.5f));
    loop();
    in.nextFrame().release();
    loop();
    EXPECT_EQ(posted(), Events{});
}

TEST_F(KeyboardTest, TheComputerKeysPlayTwoOctavesAndKeepTheirNotesThroughOctaveAndVelocityChanges)
{
    // Z is the first octave's C (C3, note 48), M its B; Q the next C, U its B.
    in.nextFrame().keyDown(kZ).keyDown(kS);
    loop();
    in.nextFrame().keyDown(kM).keyDown(kQ).keyDown(k2).keyDown(kU);
    loop();
    EXPECT_EQ(posted(), (Events{"on 48 v100", "on 49 v100", "on 59 v100", "on 60 v100", "on 61 v100", "on 71 v100"}));
    // A second down of a held key (as a repeat would be) strikes nothing again.
    in.nextFrame().keyDown(kZ);
    loop();
    EXPECT_EQ(posted(), Events{});

    // "=" moves up an octave, "]" the velocity up a step: the held keys keep
    // the notes they struck and release those.
    tap(kKeyCodeEquals);
    tap(kKeyCodeRightBracket);
    in.nextFrame().keyUp(kZ).keyDown(kX);
    loop();
    EXPECT_EQ(posted(), (Events{"off 48", "on 62 v127"}));
    EXPECT_EQ(uiKeyboardLowestNote(ui.get()), 60);
    // "-" twice goes down two octaves, "[" twice takes the velocity to 80.
    tap(kKeyCodeMinus);
    tap(kKeyCodeMinus);
    tap(kKeyCodeLeftBracket);
    tap(kKeyCodeLeftBracket);
    in.nextFrame().keyDown(kZ);
    loop();
    EXPECT_EQ(posted(), (Events{"on 36 v80"}));
    // With left Control held a key is a shortcut, not a note.
    in.nextFrame().control().keyDown(kM);
    loop();
    in.nextFrame().control(false);
    EXPECT_EQ(posted(), Events{});

    // Losing the focus releases every note still held, once.
    in.nextFrame().loseFocus();
    loop();
    Events released = posted();
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (Events{"off 36", "off 49", "off 59", "off 60", "off 61", "off 62", "off 71"}));
    in.nextFrame().keyUp(kZ).keyUp(kS).keyUp(kX).keyUp(kU);
    loop();
    EXPECT_EQ(posted(), Events{});
}

TEST_F(KeyboardTest, TheKeysTypeIntoTheNameFieldInsteadOfPlayingAndStillReleaseWhatTheyStruck)
{
    in.nextFrame().keyDown(kZ);
    loop();
    clickAt(996, 191);  // the Patches lamp opens the browser
    clickAt(400, 114);  // its name field takes the keyboard
    ASSERT_EQ(ui->textFocusId, kNameFieldId);
    in.nextFrame().keyDown(kX).keyDown(kKeyCodeEquals).type("x=");
    loop();
    in.nextFrame().keyUp(kX).keyUp(kZ);
    loop();
    EXPECT_EQ(posted(), (Events{"on 48 v100", "off 48"}));
    EXPECT_EQ(uiKeyboardLowestNote(ui.get()), 48) << "the octave key moved the octave while typing";
}

TEST_F(KeyboardTest, KeysAreLitForNotesHeldFromAnySourceUntilTheyAreReleased)
{
    // A note from MIDI, once the renderer has started it, lights its key
    // (C4, the panel's 13th key); its release puts the light out.
    synthNoteOn(synth.get(), 60, 90);
    render();
    in.nextFrame();
    loop();
    EXPECT_TRUE(lit(12));
    EXPECT_FALSE(lit(0));
    synthNoteOff(synth.get(), 60);
    render();
    in.nextFrame();
    loop();
    EXPECT_FALSE(lit(12)) << "a key in its release is not held";
    EXPECT_TRUE(sameColor(keyFill(12), palette::kKeyWhite));

    // What the mouse and the computer keys hold is lit at once, before any
    // block is rendered; a black key too.
    in.nextFrame().press().keyDown(kS);
    mouseTo(onKey(4, 0.5f));
    loop();
    EXPECT_TRUE(lit(4));
    EXPECT_TRUE(lit(1));
    EXPECT_TRUE(sameColor(keyFill(1), palette::kKeyLitBlack));
    // The frame watch sees a voice's key go up while it sounds on (its
    // active flag stays): the frame is due again.
    in.nextFrame().release().keyUp(kS);
    loop();
    synthNoteOn(synth.get(), 64, 90);
    render();
    int voice = -1;
    for (int v = 0; v < kVoiceCount; ++v) {
        if (uiVoiceHeldNote(synth->voices[v]) == 64) voice = v;
    }
    ASSERT_GT(voice, 0) << "the template voice's stage would show the release by itself";
    static FrameWatch watch;
    watch = FrameWatch{};
    in.nextFrame();
    uiFrameWatched(&watch, ui.get(), synth.get(), midi.get());
    EXPECT_EQ(uiFrameDue(&watch, ui.get(), synth.get(), midi.get()), 0);
    synthNoteOff(synth.get(), 64);
    render();
    ASSERT_EQ(loadShared(synth->voices[voice].active), 1);
    EXPECT_EQ(uiFrameDue(&watch, ui.get(), synth.get(), midi.get()), 1);
}

TEST_F(KeyboardTest, TheButtonsMoveTheOctaveAndVelocityWithinTheirRangesAndPanicSilencesEverything)
{
    struct Button {
        const char* what;
        float x;  // canvas, on row kPanelY + 28
        int repeat;
        int lowestNote;
        int velocity;
    };
    const Button buttons[] = {
        {"octave up to the last", kPanelX + 130, 5, 84, 100},
        {"octave down to the first", kPanelX + 70, 10, 0, 100},
        {"velocity up to the last", kPanelX + 310, 3, 0, 127},
        {"velocity down to the first", kPanelX + 246, 8, 0, 20},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.what);
        for (int i = 0; i < b.repeat; ++i) clickAt(b.x, kPanelY + 32);
        EXPECT_EQ(uiKeyboardLowestNote(ui.get()), b.lowestNote);
        EXPECT_EQ(uiKeyboardComputerVelocity(ui.get()), b.velocity);
    }
    EXPECT_EQ(textIn(kPanelX + 90, kPanelY + 28), "C-1");
    EXPECT_EQ(textIn(kPanelX + 272, kPanelY + 28), "20");

    // Panic: all sound off, and the keys held forget their notes.
    in.nextFrame().keyDown(kZ);
    loop();
    in.nextFrame().press();
    mouseTo(onKey(7, 0.5f));
    loop();
    posted();
    in.nextFrame().release();
    in.nextFrame().mouseAt(kPanelX + kKeyboardWidth - 40, kPanelY + 32).press();
    loop();
    in.nextFrame().release().keyUp(kZ);
    loop();
    const Events after = posted();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), "all sound off");
    for (const std::string& e : after) EXPECT_NE(e.rfind("on ", 0), 0u) << e;
}
