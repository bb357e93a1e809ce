// Knob, slider, waveform selector and envelope picture, driven by scripted
// frames and read through a recording painter.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "input_script.h"
#include "midi/midi.h"
#include "recording_painter.h"
#include "synth/shared_value.h"
#include "synth/synth.h"
#include "ui/toolkit.h"
#include "ui/viewport.h"
#include "ui/widgets.h"

namespace {

using Kind = PaintCall::Kind;

constexpr int kKnobId = 7;
constexpr float kKnobX = 100, kKnobY = 100;  // centre (116, 116)
constexpr int kSliderId = 8;
constexpr float kSliderX = 50, kSliderY = 200, kSliderW = 156;

bool sameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

class Widgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        recomputeViewPort(&camera, kCanvasWidth, kCanvasHeight, kCanvasMargin, 1036, 726);
        synth = std::make_unique<Synth>();
        synthInit(synth.get(), 48000.0f);
        midi = std::make_unique<MidiContext>();
        midiInit(midi.get(), synth.get());
        uiInit(ui.get(), midi.get(), &camera, &painter);
        ui->input = &in.snapshot();
        painter.reset();
    }

    float knob(float* v, float min, float max, const char* label = "Gain")
    {
        return uiKnob(ui.get(), kKnobId, kKnobX, kKnobY, v, min, max, label);
    }
    float slider(float* v, float min = 0.001f, float max = 2.0f)
    {
        return uiSlider(ui.get(), kSliderId, kSliderX, kSliderY, kSliderW, v, min, max, "Cutoff");
    }
    // The knob face drawn in the last call.
    PaintCall knobFace() const
    {
        PaintCall face{};  // a clear, when no face was drawn
        for (const PaintCall& c : painter.texturesFrom(ui->tiles.id)) {
            if (c.source.x == 72) face = c;
        }
        return face;
    }

    Camera2D camera{{0, 0}, {0, 0}, 0, 1};
    RecordingPainter painter;
    InputScript in{&camera};
    std::unique_ptr<Synth> synth;
    std::unique_ptr<MidiContext> midi;
    std::unique_ptr<UiContext> ui = std::make_unique<UiContext>();
};

}  // namespace

TEST_F(Widgets, KnobFollowsTheDistanceFromWhereTheDragStarted)
{
    float v = 0.5f;
    in.mouseAt(116, 116).press();
    knob(&v, 0, 1);
    EXPECT_EQ(ui->knobActiveId, kKnobId);
    EXPECT_FLOAT_EQ(v, 0.5f);  // the click itself does not move it

    in.nextFrame().mouseAt(116, 16);  // 100 up: the whole upper half
    EXPECT_FLOAT_EQ(knob(&v, 0, 1), 1.0f);
    in.nextFrame().mouseAt(116, -24);  // 140 up: held at the end
    knob(&v, 0, 1);
    EXPECT_FLOAT_EQ(v, 1.0f);
    in.nextFrame().mouseAt(116, 26);  // back to 90 up: the overshoot is not remembered
    knob(&v, 0, 1);
    EXPECT_NEAR(v, 0.95f, 1e-6);
    in.nextFrame().mouseAt(400, 26);  // sideways movement does nothing
    knob(&v, 0, 1);
    EXPECT_NEAR(v, 0.95f, 1e-6);

    in.nextFrame().release();
    knob(&v, 0, 1);
    EXPECT_EQ(ui->knobActiveId, -1);
    in.nextFrame().mouseAt(116, 300);  // moving with the button up turns nothing
    knob(&v, 0, 1);
    EXPECT_NEAR(v, 0.95f, 1e-6);

    // A tuning knob moves one cent per canvas unit, downward as well.
    float tune = 0;
    in.nextFrame().mouseAt(110, 120).press();
    knob(&tune, -100, 100);
    in.nextFrame().mouseAt(110, 83);
    knob(&tune, -100, 100);
    EXPECT_FLOAT_EQ(tune, 37);
    in.nextFrame().mouseAt(110, 170);
    knob(&tune, -100, 100);
    EXPECT_FLOAT_EQ(tune, -50);
}

TEST_F(Widgets, LeftControlSetsTheMiddleAndTheDragGoesOnFromThere)
{
    float v = 0.2f;
    in.control().mouseAt(116, 116).press();
    knob(&v, 0.05f, 0.95f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    in.nextFrame().mouseAt(116, 60);  // held with Control: stays in the middle
    knob(&v, 0.05f, 0.95f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    in.nextFrame().control(false);  // Control let go: from the middle and from this mouse position
    knob(&v, 0.05f, 0.95f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    in.nextFrame().mouseAt(116, 40);
    knob(&v, 0.05f, 0.95f);
    EXPECT_NEAR(v, 0.5f + 20 * 0.9f / 200, 1e-6);
}

TEST_F(Widgets, KnobIsHitOnlyStrictlyInsideItsRadius)
{
    struct Case {
        float dx, dy;
        bool grabs;
    };
    const Case cases[] = {
        {16, 0, false}, {0, -16, false}, {-16, 0, false}, {15.9f, 0, true}, {0, 15.9f, true},
        {11.3f, 11.3f, true},   // 15.98 from the centre
        {11.4f, 11.4f, false},  // 16.12: inside the square, outside the circle
    };
    for (const Case& c : cases) {
        ui->knobActiveId = -1;
        float v = 0.25f;
        in.nextFrame().mouseAt(116 + c.dx, 116 + c.dy).press();
        knob(&v, 0, 1);
        EXPECT_EQ(ui->knobActiveId == kKnobId, c.grabs) << c.dx << "," << c.dy;
        in.nextFrame().mouseAt(116 + c.dx, 116 + c.dy - 50);
        knob(&v, 0, 1);
        EXPECT_FLOAT_EQ(v, c.grabs ? 0.5f : 0.25f) << c.dx << "," << c.dy;
        in.nextFrame().release();
        knob(&v, 0, 1);
    }
}

TEST_F(Widgets, KnobFaceTurnsThroughTwoHundredSeventyDegrees)
{
    struct Case {
        float value;
        float pointer;  // clockwise from straight up, -180..180
    };
    const Case cases[] = {{-1, -135}, {0, 0}, {1, 135}, {-0.5f, -67.5f}};
    for (const Case& c : cases) {
        painter.reset();
        float v = c.value;
        knob(&v, -1, 1);
        const PaintCall face = knobFace();
        ASSERT_EQ(face.kind, Kind::Texture);
        EXPECT_FLOAT_EQ(face.source.y, 0);
        EXPECT_FLOAT_EQ(face.source.width, 16);
        EXPECT_FLOAT_EQ(face.source.height, 16);
        EXPECT_FLOAT_EQ(face.rect.x, 116);  // turned about the knob's centre
        EXPECT_FLOAT_EQ(face.rect.y, 116);
        EXPECT_FLOAT_EQ(face.rect.width, 32);
        EXPECT_FLOAT_EQ(face.rect.height, 32);
        EXPECT_FLOAT_EQ(face.origin.x, 16);
        EXPECT_FLOAT_EQ(face.origin.y, 16);
        // The picture's own pointer aims 225 degrees clockwise from straight up.
        float pointer = std::fmod(225 + face.rotation, 360.0f);
        if (pointer > 180) pointer -= 360;
        if (pointer <= -180) pointer += 360;
        EXPECT_NEAR(pointer, c.pointer, 1e-3) << "value " << c.value;
    }
    const auto texts = painter.texts(ui->font.texture.id);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Gain");
    EXPECT_FLOAT_EQ(texts[0].x, 100);  // centred under the knob
    EXPECT_FLOAT_EQ(texts[0].y, 134);
}

TEST_F(Widgets, SliderGrabsAnywhereOnItWithoutJumpingAndSweepsOneWidth)
{
    float v = 1.0f;
    in.mouseAt(120, 206).press();  // on the track, away from the handle
    slider(&v);
    EXPECT_EQ(ui->sliderActiveId, kSliderId);
    EXPECT_FLOAT_EQ(v, 1.0f);
    in.nextFrame().mouseAt(130, 260);  // 10 to the right; up and down does nothing
    slider(&v);
    EXPECT_NEAR(v, 1.0f + 10 * 1.999f / 156, 1e-6);
    in.nextFrame().mouseAt(400, 206);
    slider(&v);
    EXPECT_FLOAT_EQ(v, 2.0f);
    in.nextFrame().release();
    slider(&v);
    EXPECT_EQ(ui->sliderActiveId, -1);

    // The handle's left edge runs from x at min to x + width - 16 at max.
    for (auto [value, left] : {std::pair{0.001f, 50.0f}, std::pair{2.0f, 190.0f}}) {
        painter.reset();
        float w = value;
        slider(&w);
        const auto tiles = painter.texturesFrom(ui->tiles.id);
        ASSERT_EQ(tiles.size(), 1u);
        EXPECT_FLOAT_EQ(tiles[0].source.x, 64);
        EXPECT_NEAR(tiles[0].rect.x, left, 1e-4);
        EXPECT_FLOAT_EQ(tiles[0].rect.y, kSliderY);
    }
    const auto track = painter.of(Kind::FillRect);
    ASSERT_EQ(track.size(), 1u);
    EXPECT_FLOAT_EQ(track[0].rect.x, 50);
    EXPECT_FLOAT_EQ(track[0].rect.y, 206);
    EXPECT_FLOAT_EQ(track[0].rect.width, 156);
    EXPECT_FLOAT_EQ(track[0].rect.height, 4);
    const auto texts = painter.texts(ui->font.texture.id);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FLOAT_EQ(texts[0].x, 104);  // "Cutoff" centred on 128
    EXPECT_FLOAT_EQ(texts[0].y, 218);
}

TEST_F(Widgets, SliderHitIncludesEveryEdge)
{
    struct Case {
        float mx, my;
        bool grabs;
    };
    const Case cases[] = {
        {kSliderX, kSliderY, true},
        {kSliderX + kSliderW, kSliderY + 8, true},   // right edge
        {kSliderX + 20, kSliderY + 16, true},        // bottom edge
        {kSliderX + kSliderW + 0.25f, kSliderY + 8, false},
        {kSliderX + 20, kSliderY + 16.25f, false},
        {kSliderX - 0.25f, kSliderY + 8, false},
    };
    for (const Case& c : cases) {
        ui->sliderActiveId = -1;
        float v = 1;
        in.nextFrame().mouseAt(c.mx, c.my).press();
        slider(&v);
        EXPECT_EQ(ui->sliderActiveId == kSliderId, c.grabs) << c.mx << "," << c.my;
        in.nextFrame().release();
        slider(&v);
    }
}

TEST_F(Widgets, OutOfRangeValueIsDrawnAsItIsAndClampedByTheFirstClick)
{
    float k = 3.0f;  // a 0..1 knob, twice its range beyond the top
    knob(&k, 0, 1);
    EXPECT_FLOAT_EQ(knobFace().rotation, 3 * 270 - 360.0f);
    EXPECT_FLOAT_EQ(k, 3.0f);  // drawing alone changes nothing
    in.nextFrame().mouseAt(116, 116).press();
    EXPECT_FLOAT_EQ(knob(&k, 0, 1), 1.0f);
    EXPECT_FLOAT_EQ(k, 1.0f);
    in.nextFrame().release();
    knob(&k, 0, 1);

    float s = -1.0f;
    painter.reset();
    slider(&s);
    EXPECT_LT(painter.texturesFrom(ui->tiles.id).at(0).rect.x, kSliderX);  // handle left of its track
    in.nextFrame().mouseAt(kSliderX + 30, kSliderY + 8).press();
    slider(&s);
    EXPECT_FLOAT_EQ(s, 0.001f);
}

TEST_F(Widgets, LearnPickTakesTheClickedControlAndArmsTheMidiSide)
{
    std::atomic_ref<int>(midi->learnedCc).exchange(9);  // left over from before
    ui->learnState = LEARN_PICK;
    float v = 0.3f;
    in.mouseAt(116, 116).press();
    EXPECT_FLOAT_EQ(uiKnob(ui.get(), 300, kKnobX, kKnobY, &v, 0, 1, "Volume"), 0.3f);
    EXPECT_FLOAT_EQ(v, 0.3f);
    EXPECT_EQ(ui->learnState, LEARN_LISTEN);
    EXPECT_EQ(ui->learnControlId, 300);
    EXPECT_EQ(ui->learnTarget, &v);
    EXPECT_FLOAT_EQ(ui->learnMin, 0);
    EXPECT_FLOAT_EQ(ui->learnMax, 1);
    EXPECT_EQ(ui->knobActiveId, -1);
    EXPECT_EQ(std::atomic_ref<int>(midi->learnArmed).load(), 1);
    EXPECT_EQ(std::atomic_ref<int>(midi->learnedCc).load(), -1);

    // While listening, dragging does nothing, and the knob blinks.
    struct Blink {
        double time;
        Color color;
    };
    for (const Blink& b : {Blink{0.0, {180, 90, 0, 255}}, Blink{0.25, {255, 161, 0, 255}},
                           Blink{0.6, {180, 90, 0, 255}}}) {
        painter.reset();
        in.nextFrame().time(b.time).mouseAt(116, 16);
        uiKnob(ui.get(), 300, kKnobX, kKnobY, &v, 0, 1, "Volume");
        EXPECT_FLOAT_EQ(v, 0.3f);
        const auto frames = painter.of(Kind::OutlineRect);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_FLOAT_EQ(frames[0].rect.x, 97);
        EXPECT_FLOAT_EQ(frames[0].rect.y, 97);
        EXPECT_FLOAT_EQ(frames[0].rect.width, 38);
        EXPECT_FLOAT_EQ(frames[0].rect.height, 38);
        EXPECT_TRUE(sameColor(frames[0].color, b.color)) << "at " << b.time;
    }
    // Another control does not blink.
    painter.reset();
    float other = 0.5f;
    uiKnob(ui.get(), 301, 200, 100, &other, 0, 1, "");
    EXPECT_TRUE(painter.of(Kind::OutlineRect).empty());

    // The armed MIDI side reports the next controller through the real decoder.
    midiHandleMessage(midi.get(), 0xB3u | (21u << 8) | (64u << 16));
    EXPECT_EQ(std::atomic_ref<int>(midi->learnedCc).load(), 21);

    // A slider is picked the same way, with its own range.
    ui->learnState = LEARN_PICK;
    float s = 1.0f;
    in.nextFrame().release();
    slider(&s);
    in.nextFrame().mouseAt(kSliderX + kSliderW, kSliderY + 16).press();
    slider(&s);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_EQ(ui->learnState, LEARN_LISTEN);
    EXPECT_EQ(ui->learnControlId, kSliderId);
    EXPECT_EQ(ui->learnTarget, &s);
    EXPECT_FLOAT_EQ(ui->learnMin, 0.001f);
    EXPECT_FLOAT_EQ(ui->learnMax, 2.0f);
    EXPECT_EQ(ui->sliderActiveId, -1);
    EXPECT_EQ(std::atomic_ref<int>(midi->learnedCc).load(), -1);
    painter.reset();
    in.nextFrame();
    slider(&s);
    const auto frames = painter.of(Kind::OutlineRect);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FLOAT_EQ(frames[0].rect.x, 48);
    EXPECT_FLOAT_EQ(frames[0].rect.y, 198);
    EXPECT_FLOAT_EQ(frames[0].rect.width, 160);
    EXPECT_FLOAT_EQ(frames[0].rect.height, 20);
}

TEST_F(Widgets, WhileWaitingForAPickAMissedClickStartsNoDrag)
{
    ui->learnState = LEARN_PICK;
    float v = 0.3f;
    in.mouseAt(200, 116).press();  // beside the knob
    knob(&v, 0, 1);
    in.nextFrame().mouseAt(116, 116).hold();  // dragged over it
    knob(&v, 0, 1);
    in.nextFrame().mouseAt(116, 16);
    knob(&v, 0, 1);
    EXPECT_FLOAT_EQ(v, 0.3f);
    EXPECT_EQ(ui->learnState, LEARN_PICK);
    EXPECT_EQ(ui->knobActiveId, -1);
    EXPECT_EQ(std::atomic_ref<int>(midi->learnArmed).load(), 0);
    // A waveform icon still answers.
    in.nextFrame().mouseAt(300 + 18 * 3 + 8, 50 + 8).press();
    EXPECT_EQ(uiWaveformSelector(ui.get(), 300, 50, 0), 3);
}

TEST_F(Widgets, ControllerValueSurvivesAKnobOrSliderTheUserLeavesAlone)
{
    // Between two frames, as the MIDI thread writes it.
    float v = 0.5f;
    in.mouseAt(600, 600);
    knob(&v, 0, 1);
    storeShared(v, 0.7f);
    in.nextFrame();
    EXPECT_FLOAT_EQ(knob(&v, 0, 1), 0.7f);
    EXPECT_FLOAT_EQ(v, 0.7f);

    // During the widget's call, after it read the value: a bound controller
    // message arrives through the real decoder while the knob draws its face
    // (and the slider its track).
    midiBindController(midi.get(), 7, &v, 0, 1, kKnobId);
    float s = 1.0f;
    midiBindController(midi.get(), 8, &s, 0.001f, 2.0f, kSliderId);
    painter.onCall = [&](const PaintCall& c) {
        const bool onFace = c.kind == Kind::Texture && c.source.x == 72;
        if (onFace) midiHandleMessage(midi.get(), 0xB0u | (7u << 8) | (127u << 16));  // CC 7 to its top
        if (c.kind == Kind::FillRect) midiHandleMessage(midi.get(), 0xB0u | (8u << 8) | (0u << 16));  // CC 8 to 0
    };
    in.nextFrame();
    knob(&v, 0, 1);
    slider(&s);
    EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_FLOAT_EQ(s, 0.001f);

    // A knob the user drags still takes the user's value.
    painter.onCall = nullptr;
    v = 0.5f;
    in.nextFrame().mouseAt(116, 116).press();
    knob(&v, 0, 1);
    in.nextFrame().mouseAt(116, 96);
    knob(&v, 0, 1);
    EXPECT_FLOAT_EQ(v, 0.6f);
}

TEST_F(Widgets, WaveformSelectorLightsTheGivenChoiceAndReturnsTheClickedOne)
{
    EXPECT_EQ(uiWaveformSelector(ui.get(), 20, 40, 2), 2);
    const auto icons = painter.texturesFrom(ui->tiles.id);
    ASSERT_EQ(icons.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(icons[i].source.x, 8.0f * i);
        EXPECT_FLOAT_EQ(icons[i].rect.x, 20.0f + 18 * i);
        EXPECT_FLOAT_EQ(icons[i].rect.y, 40);
        EXPECT_FLOAT_EQ(icons[i].rect.width, 16);
        const Color tint = i == 2 ? Color{0, 228, 48, 255} : Color{130, 130, 130, 255};
        EXPECT_TRUE(sameColor(icons[i].color, tint)) << i;
    }
    struct Click {
        float mx, my;
        int result;
    };
    const Click clicks[] = {
        {20 + 18 * 4 + 16, 40 + 16, 4},  // the bottom-right corner of icon 4
        {20 + 18 * 5, 40, 5},
        {20, 48, 0},
        {20 + 17, 48, 2},  // in the gap between icons 0 and 1
        {20 + 40, 57, 2},  // below the row
    };
    for (const Click& c : clicks) {
        in.nextFrame().mouseAt(c.mx, c.my).press();
        EXPECT_EQ(uiWaveformSelector(ui.get(), 20, 40, 2), c.result) << c.mx << "," << c.my;
    }
    in.nextFrame().hold();  // held, not pressed: no choice
    EXPECT_EQ(uiWaveformSelector(ui.get(), 20, 40, 2), 2);
}

TEST_F(Widgets, EnvelopePictureSharesTheWidthAmongTheTimes)
{
    const Color c{255, 200, 0, 255};
    struct Point {
        float x, y;
    };
    struct Case {
        float a, d, s, r;
        Point p[5];
    };
    const Case cases[] = {
        // No times: up the left edge, along the sustain level, down the right edge.
        {0, 0, 0.25f, 0, {{10, 80}, {10, 20}, {10, 65}, {110, 65}, {110, 80}}},
        // 1 + 1 + 2 seconds: a quarter, a quarter and a half (less the plateau's 0.001 share).
        {1, 1, 0.5f, 2,
         {{10, 80}, {10 + 100 / 4.001f, 20}, {10 + 200 / 4.001f, 50}, {10 + 200.1f / 4.001f, 50}, {110, 80}}},
    };
    for (const Case& k : cases) {
        painter.reset();
        uiADSRShape(ui.get(), 10, 20, 100, 60, k.a, k.d, k.s, k.r, c);
        const auto lines = painter.of(Kind::Line);
        ASSERT_EQ(lines.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(lines[i].from.x, k.p[i].x, 1e-3) << "segment " << i;
            EXPECT_NEAR(lines[i].from.y, k.p[i].y, 1e-3) << "segment " << i;
            EXPECT_NEAR(lines[i].to.x, k.p[i + 1].x, 1e-3) << "segment " << i;
            EXPECT_NEAR(lines[i].to.y, k.p[i + 1].y, 1e-3) << "segment " << i;
            EXPECT_TRUE(sameColor(lines[i].color, c));
        }
    }
}
