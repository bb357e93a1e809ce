// Editing the sound with the mouse, on the real synth panels in scripted
// frames: the value readout (its text and unit, when it shows and when not),
// Shift for finer travel, the wheel, and the double-click back to the initial
// sound's value.
#include <cmath>
#include <string>

#include "panel_fixture.h"
#include "synth/params.h"
#include "ui/controls.h"
#include "ui/readout.h"
#include "ui/widgets.h"

namespace {

// A knob or slider of the panels, found by where the frame loop puts it.
struct Control {
    const char* name;
    int id;
    float cx, cy;  // a point on it, canvas units (a knob's centre)
};

constexpr Control kCutoff{"filter cutoff", 400, 673, 86};
constexpr Control kResonance{"filter resonance", 401, 767, 86};
constexpr Control kTune0{"oscillator 0 tune", 1, 120, 98};
constexpr Control kGain1{"oscillator 1 gain", 102, 189, 448};
constexpr Control kPitchDepth1{"oscillator 1 pitch mod depth", 111, 94, 570};
constexpr Control kAttack{"amp envelope attack", 200, 300, 96};
constexpr Control kModDecay{"mod envelope decay", 251, 300, 416};

class Gestures : public PanelTest {
protected:
    float* field(const Control& c) { return soundParamFloat(synth.get(), *soundParamByControl(c.id)); }
    float valueOf(const Control& c) { return loadShared(*field(c)); }
    void set(const Control& c, float v) { storeShared(*field(c), v); }

    // The text of the readout drawn in the last frame ("" for none), and the
    // rectangle of its box.
    std::string readout() const
    {
        RecordingPainter last;
        last.calls.assign(painter.calls.begin() + static_cast<std::ptrdiff_t>(readoutFrom), painter.calls.end());
        const std::vector<DrawnText> texts = last.texts(fontId);
        return texts.empty() ? "" : texts.front().text;
    }
    Rect readoutBox() const
    {
        for (std::size_t i = readoutFrom; i < painter.calls.size(); ++i) {
            if (painter.calls[i].kind == PaintCall::Kind::FillRect) return painter.calls[i].rect;
        }
        return Rect{0, 0, 0, 0};
    }
    // The pointer rests at (x, y) for one frame, the button up.
    void hover(float x, float y)
    {
        in.nextFrame().release().mouseAt(x, y);
        frame();
    }
};

}  // namespace

TEST_F(Gestures, ReadoutShowsTheValueWithItsUnitAtTheEndsAndBetween)
{
    struct Case {
        Control control;
        float value;
        const char* shown;
    };
    const Case cases[] = {
        {kCutoff, 20, "20 Hz"},
        {kCutoff, 8000, "8000 Hz"},
        {kCutoff, 20000, "20000 Hz"},
        {kResonance, 0.99f, "0.99"},
        {kTune0, -100, "-100.0 cents"},
        {kTune0, 0, "0.0 cents"},
        {kTune0, 12, "+12.0 cents"},
        {kPitchDepth1, 1200, "+1200 cents"},
        {kPitchDepth1, -1200, "-1200 cents"},
        {kGain1, 4, "4.00"},
        {{"oscillator 0 pulse width", 0, 50.67f, 98}, 0.05f, "5.0 %"},
        {{"oscillator 0 pulse width mod depth", 10, 94, 180}, -1, "-100.0 %"},
        {kAttack, 0.001f, "0.001 s"},
        {kAttack, 2, "2.000 s"},
        {{"amp envelope sustain", 202, 300, 156}, 0.7f, "70.0 %"},
        {{"LFO 0 rate", 500, 520, 98}, 0.01f, "0.01 Hz"},
        {{"LFO 1 rate", 600, 520, 263}, 20, "20.00 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control.name);
        set(c.control, c.value);
        hover(c.control.cx, c.control.cy);
        EXPECT_EQ(readout(), c.shown);
    }
}

TEST_F(Gestures, ReadoutShowsOnHoverAndWhileDraggedAndIsGoneAfter)
{
    hover(400, 650);  // on no control
    EXPECT_EQ(readout(), "");

    hover(kTune0.cx, kTune0.cy);
    EXPECT_EQ(readout(), "0.0 cents");
    // A knob's readout stands to its right, a slider's above it.
    const Rect knobBox = readoutBox();
    EXPECT_GE(knobBox.x, kTune0.cx + 16);
    EXPECT_LT(knobBox.y, kTune0.cy);
    EXPECT_GT(knobBox.y + knobBox.height, kTune0.cy);

    // Dragged: it follows the value, also with the pointer off the knob.
    in.nextFrame().press();
    frame();
    in.nextFrame().mouseAt(kTune0.cx + 60, kTune0.cy - 25);
    frame();
    EXPECT_EQ(readout(), "+25.0 cents");
    // Another control under the pointer while one is dragged shows nothing of its own.
    in.nextFrame().mouseAt(kGain1.cx, kGain1.cy);
    frame();
    EXPECT_EQ(readout(), "-100.0 cents");

    // Let go off any control: gone.
    in.nextFrame().mouseAt(400, 650).release();
    frame();
    EXPECT_EQ(readout(), "");
    EXPECT_FLOAT_EQ(valueOf(kTune0), -100);

    hover(kAttack.cx, kAttack.cy);
    EXPECT_EQ(readout(), "0.005 s");
    const Rect sliderBox = readoutBox();
    EXPECT_LE(sliderBox.y + sliderBox.height, 88) << "above the slider";
}

TEST_F(Gestures, ReadoutIsDrawnLastAndInsideTheWindow)
{
    // A knob at the canvas's right edge: its readout moves to its left.
    float v = 1234.5f;
    painter.reset();
    in.nextFrame().mouseAt(1010, 116);
    uiStartFrame(ui.get(), 0);
    uiKnob(ui.get(), 7, 994, 100, &v, 0, 2000, "Edge");
    uiFrameEnd(ui.get());
    const auto texts = painter.texts(fontId);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, "1234.50");
    const PaintCall& last = painter.calls.back();
    EXPECT_EQ(last.kind, PaintCall::Kind::Texture) << "the readout's text is the frame's last drawing";
    // The window shows canvas x from -8 to 1028 at its start size.
    EXPECT_LE(texts.back().x + 8 * 7, 1028);
    EXPECT_LT(texts.back().x, 994);
}

TEST_F(Gestures, ALearnedControllerMovingAKnobShowsNoReadout)
{
    midiBindController(midi.get(), 74, field(kCutoff), 20, 20000, kCutoff.id);
    hover(400, 650);
    for (unsigned value : {0u, 64u, 127u}) {
        midiHandleMessage(midi.get(), 0xB0 | (74u << 8) | (value << 16));
        frame();
        EXPECT_EQ(readout(), "") << "controller value " << value;
    }
    EXPECT_FLOAT_EQ(valueOf(kCutoff), 20000);
}

TEST_F(Gestures, ShiftMakesTheDragTenTimesFinerFromTheMomentItChanges)
{
    // Tune: 200 cents over 200 units, 1 cent a unit; 0.1 with Shift.
    in.nextFrame().mouseAt(kTune0.cx, kTune0.cy).press();
    frame();
    in.nextFrame().mouseAt(kTune0.cx, kTune0.cy - 30);
    frame();
    EXPECT_NEAR(valueOf(kTune0), 30, 1e-4);
    in.nextFrame().shift();  // pressed where the pointer stands: no jump
    frame();
    EXPECT_NEAR(valueOf(kTune0), 30, 1e-4);
    in.nextFrame().mouseAt(kTune0.cx, kTune0.cy - 50);
    frame();
    EXPECT_NEAR(valueOf(kTune0), 32, 1e-4);
    in.nextFrame().shift(false);  // released: coarse again from here
    frame();
    EXPECT_NEAR(valueOf(kTune0), 32, 1e-4);
    in.nextFrame().mouseAt(kTune0.cx, kTune0.cy - 60);
    frame();
    EXPECT_NEAR(valueOf(kTune0), 42, 1e-4);
    in.nextFrame().release();
    frame();

    // A slider held with Shift from its press: a tenth of its width's travel
    // per width, along the attack's exponential taper.
    const Taper attack = paramTaper(kEnvelopeParams[ENV_PARAM_ATTACK]);
    const float start = valueOf(kAttack);
    in.nextFrame().shift().mouseAt(kAttack.cx, kAttack.cy).press();
    frame();
    in.nextFrame().mouseAt(kAttack.cx + 78, kAttack.cy);
    frame();
    EXPECT_NEAR(valueOf(kAttack), taperValue(attack, taperPosition(attack, start) + 78.0f / 1560), 1e-6);
    EXPECT_NEAR(valueOf(kAttack) / start, std::pow(2000.0f, 0.05f), 1e-4);  // 1/20 of 1 ms .. 2 s
    in.nextFrame().release().shift(false);
    frame();
}

// A drag moves the control along its taper: the same travel for every
// octave of the cutoff, the pointer's angle showing the taper's position.
TEST_F(Gestures, DragsTravelTheTaperAnOctaveOfCutoffTheSameDistanceEverywhere)
{
    const float octave = 200.0f * std::log(2.0f) / std::log(1000.0f);  // canvas units: about 20
    for (const float from : {40.0f, 440.0f, 5000.0f}) {
        set(kCutoff, from);
        in.nextFrame().mouseAt(kCutoff.cx, kCutoff.cy).press();
        frame();
        in.nextFrame().mouseAt(kCutoff.cx, kCutoff.cy - octave);
        frame();
        EXPECT_NEAR(valueOf(kCutoff), 2 * from, 2 * from * 1e-4f) << from;
        in.nextFrame().release();
        frame();
    }
    // 30 units of the attack slider's 156 are no longer most of a second.
    set(kAttack, 0.001f);
    in.nextFrame().mouseAt(kAttack.cx - 10, kAttack.cy).press();
    frame();
    in.nextFrame().mouseAt(kAttack.cx + 20, kAttack.cy);
    frame();
    EXPECT_LT(valueOf(kAttack), 0.01f);
    in.nextFrame().release();
    frame();
}

TEST_F(Gestures, WheelStepsAHundredthOfTheTravelAndAThousandthWithShiftWithinTheEnds)
{
    // The cutoff's travel is a thousandfold (20 Hz .. 20 kHz) along its
    // exponential taper: a notch multiplies by 1000^(1/100).
    in.nextFrame().mouseAt(kCutoff.cx, kCutoff.cy).wheel(1);
    frame();
    EXPECT_NEAR(valueOf(kCutoff), 8000 * std::pow(1000.0f, 0.01f), 0.05f);
    EXPECT_EQ(readout(), "8572 Hz");
    in.nextFrame().shift().wheel(-2);
    frame();
    EXPECT_NEAR(valueOf(kCutoff), 8000 * std::pow(1000.0f, 0.01f - 0.002f), 0.05f);
    in.nextFrame().shift(false);

    // Every octave is the same number of notches wherever it lies.
    for (const float from : {40.0f, 1000.0f, 5000.0f}) {
        set(kCutoff, from);
        in.nextFrame().wheel(10);
        frame();
        EXPECT_NEAR(valueOf(kCutoff) / from, std::pow(1000.0f, 0.1f), 1e-3f) << from;
    }

    struct Case {
        float from, notches, to;
    };
    for (const Case& c : {Case{19950, 1, 20000}, Case{21, -3, 20}, Case{20000, 5, 20000}}) {
        set(kCutoff, c.from);
        in.nextFrame().wheel(c.notches);
        frame();
        EXPECT_FLOAT_EQ(valueOf(kCutoff), c.to) << c.from << " by " << c.notches;
    }

    // Off the control, or while another control is dragged, the wheel turns nothing.
    set(kCutoff, 8000);
    in.nextFrame().mouseAt(kCutoff.cx + 17, kCutoff.cy).wheel(3);
    frame();
    in.nextFrame().mouseAt(kTune0.cx, kTune0.cy).press();
    frame();
    in.nextFrame().mouseAt(kCutoff.cx, kCutoff.cy).wheel(3);
    frame();
    EXPECT_FLOAT_EQ(valueOf(kCutoff), 8000);
    in.nextFrame().release();
    frame();
}

TEST_F(Gestures, DoubleClickSetsTheInitialSoundsValueAndASingleClickNothing)
{
    // Each control's own record instance: the mod envelope's decay starts at
    // 0.5 where the amp envelope's starts at 0.1; the second oscillator is silent.
    struct Case {
        Control control;
        float edited, initial;
    };
    for (const Case& c : {Case{kCutoff, 3000, 8000}, Case{kModDecay, 1.5f, 0.5f}, Case{kGain1, 2.5f, 0},
                          Case{kPitchDepth1, 700, 0}, Case{kAttack, 1, 0.005f}}) {
        SCOPED_TRACE(c.control.name);
        set(c.control, c.edited);
        click(c.control.cx, c.control.cy);
        EXPECT_FLOAT_EQ(valueOf(c.control), c.edited) << "a single click changed it";
        in.nextFrame().doublePress();
        frame();
        EXPECT_FLOAT_EQ(valueOf(c.control), c.initial);
        EXPECT_EQ(readout(), [&] {
            char text[48];
            uiFormatControlValue(c.control.id, c.initial, text, sizeof text);
            return std::string(text);
        }());
        // The drag goes on from the initial value.
        in.nextFrame().release();
        frame();
    }

    // The first click on one control and the second on another is no double-click.
    set(kResonance, 0.5f);
    click(kCutoff.cx, kCutoff.cy);
    in.nextFrame().mouseAt(kResonance.cx, kResonance.cy).doublePress();
    frame();
    in.nextFrame().release();
    frame();
    EXPECT_FLOAT_EQ(valueOf(kResonance), 0.5f);
    // Nor is a quick second click on the control after a click on nothing.
    click(400, 650);
    in.nextFrame().mouseAt(kResonance.cx, kResonance.cy).doublePress();
    frame();
    EXPECT_FLOAT_EQ(valueOf(kResonance), 0.5f);
}
