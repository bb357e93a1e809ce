// Knob, slider, waveform selector and envelope picture.
#include "ui/widgets.h"

#include <atomic>
#include <cmath>

#include "midi/midi.h"
#include "synth/shared_value.h"
#include "ui/controls.h"
#include "ui/draw.h"
#include "ui/palette.h"
#include "ui/toolkit.h"

namespace {

constexpr float kKnobSize = 32.0f;
constexpr float kKnobRadius = 16.0f;
constexpr float kKnobDragSpan = 200.0f;  // canvas units of travel for the whole range
constexpr float kKnobSweep = 270.0f;     // degrees from min to max
// The knob picture's pointer aims 225 degrees clockwise from straight up; the
// face is turned so that min points 135 degrees left of straight up.
constexpr float kKnobPictureAngle = 225.0f;
constexpr float kKnobMinAngle = -135.0f;
constexpr Rect kKnobFace{72, 0, 16, 16};
constexpr float kSliderHeight = 16.0f;
constexpr float kWaveIconStep = 18.0f;
constexpr int kWaveformCount = 6;

// Where v lies in min..max, 0 at min and 1 at max (not clamped).
float fraction(float v, float min, float max) { return max > min ? (v - min) / (max - min) : 0.0f; }

float clampValue(float v, float min, float max) { return std::fmin(max, std::fmax(min, v)); }

// The one-unit frame around the control being learned, blinking every quarter second.
void drawLearnFrame(UiContext* ui, int id, float x, float y, float width, float height)
{
    if (ui->learnState != LEARN_LISTEN || ui->learnControlId != id) return;
    drawRectLines(ui, x, y, width, height, uiBlinkPhase(ui) ? palette::kAmber : palette::kAmberDark);
}

// A click picked this control for MIDI learn: listen for a controller for it.
void pickForLearn(UiContext* ui, int id, float* value, float min, float max)
{
    ui->learnTarget = value;
    ui->learnControlId = id;
    ui->learnState = LEARN_LISTEN;
    ui->learnMin = min;
    ui->learnMax = max;
    if (ui->midi) {
        std::atomic_ref<int>(ui->midi->learnArmed).exchange(1);
        std::atomic_ref<int>(ui->midi->learnedCc).exchange(-1);
    }
}

// Writes the value only when the user changed it in this frame: writing back
// the value read at the start would undo a controller move that the MIDI
// thread made meanwhile.
float storeIfEdited(float* value, float before, float after, bool edited)
{
    if (edited && !(after == before)) storeShared(*value, after);
    return after;
}

// Which way the mouse travels to raise a control's value.
enum class DragAxis { Up, Right };

// How the mouse moves one kind of control: the context field that holds the
// id of the one being dragged, the travel that sweeps min..max, and whether
// left Control sets the middle of the range (and starts the drag anew from
// there).
struct DragRule {
    int UiContext::*activeId;
    DragAxis axis;
    float span;  // canvas units
    bool controlCentres;
};

// The mouse on one knob or slider in this frame, `over` telling whether it
// lies on the control. While MIDI learn waits for a pick, a click picks the
// control and leaves its value alone; with no learn under way a click starts
// a drag, which follows the mouse from the value at the click while the
// button is held and ends when it is let go; while a controller is being
// listened for, nothing moves. `before` is the value read at the start of
// the frame; it is written back only when the drag changed it. Returns the
// value after this frame.
float dragControl(UiContext* ui, int id, Vec2 m, bool over, float* value, float before, float min, float max,
                  const DragRule& rule)
{
    const InputSnapshot& in = uiInput(ui);
    const bool clicked = in.leftPressed && over;
    if (ui->learnState == LEARN_PICK) {
        if (clicked) pickForLearn(ui, id, value, min, max);
        return before;  // the click picks; it does not change the value
    }
    if (ui->learnState != LEARN_IDLE) return before;

    int& active = ui->*rule.activeId;
    if (clicked) {
        active = id;
        ui->dragStartMouse = m;
        ui->dragStartValue = before;
    }
    if (active != id) return before;

    float v = before;
    if (rule.controlCentres && in.leftControlDown) {
        v = min + 0.5f * (max - min);
        ui->dragStartMouse = m;
        ui->dragStartValue = v;
    } else if (in.leftDown) {
        const float travel = rule.axis == DragAxis::Up ? ui->dragStartMouse.y - m.y : m.x - ui->dragStartMouse.x;
        v = clampValue(ui->dragStartValue + travel * ((max - min) / rule.span), min, max);
    } else {
        active = -1;
        return before;
    }
    return storeIfEdited(value, before, v, true);
}

}  // namespace

float uiKnob(UiContext* ui, int id, float x, float y, float* value, float min, float max, const char* label)
{
    registerControl(ui, id, value, min, max);
    const float before = loadShared(*value);

    drawLearnFrame(ui, id, std::trunc(x - 3), std::trunc(y - 3), kKnobSize + 6, kKnobSize + 6);
    if (ui->painter) {
        const float rotation = fraction(before, min, max) * kKnobSweep + kKnobMinAngle - kKnobPictureAngle;
        ui->painter->texture(ui->tiles, kKnobFace, Rect{x + kKnobRadius, y + kKnobRadius, kKnobSize, kKnobSize},
                             Vec2{kKnobRadius, kKnobRadius}, rotation, palette::kUntinted);
    }
    drawTextCentred(ui, label, x + kKnobRadius, y + 34, palette::kText);

    const Vec2 m = uiMouse(ui);
    const float dx = m.x - (x + kKnobRadius);
    const float dy = m.y - (y + kKnobRadius);
    const bool over = std::sqrt(dx * dx + dy * dy) < kKnobRadius;  // a point at distance 16 is outside
    const DragRule rule{&UiContext::knobActiveId, DragAxis::Up, kKnobDragSpan, true};
    return dragControl(ui, id, m, over, value, before, min, max, rule);
}

float uiSlider(UiContext* ui, int id, float x, float y, float width, float* value, float min, float max,
               const char* label)
{
    registerControl(ui, id, value, min, max);
    const float before = loadShared(*value);

    drawLearnFrame(ui, id, std::trunc(x - 2), std::trunc(y - 2), std::trunc(width + 4), kSliderHeight + 4);
    drawRect(ui, x, y + 6, width, 4, palette::kBorder);
    drawTile(ui, TILE_SLIDER, x + fraction(before, min, max) * (width - 16), y, palette::kUntinted);
    drawTextCentred(ui, label, x + width / 2, y + 18, palette::kText);

    const Vec2 m = uiMouse(ui);
    const DragRule rule{&UiContext::sliderActiveId, DragAxis::Right, width, false};
    return dragControl(ui, id, m, uiHit(m, x, y, width, kSliderHeight) != 0, value, before, min, max, rule);
}

int uiWaveformSelector(UiContext* ui, float x, float y, int selected)
{
    int result = selected;
    const Vec2 m = uiMouse(ui);
    const bool pressed = uiPressed(ui);
    for (int i = 0; i < kWaveformCount; ++i) {
        const float ix = x + kWaveIconStep * static_cast<float>(i);
        drawTile(ui, i, ix, y, i == selected ? palette::kLampGreen : palette::kTextDim);
        if (pressed && uiHit(m, ix, y, 16, 16)) result = i;
    }
    return result;
}

void uiADSRShape(UiContext* ui, float x, float y, float width, float height, float attack, float decay,
                 float sustain, float release, Color color)
{
    if (!ui->painter) return;
    // Each time's share of their sum; the small constant keeps the sum
    // nonzero and gives the sustain plateau its (small) share.
    const float total = attack + decay + release + 0.001f;
    const float a = attack / total;
    const float d = decay / total;
    const float r = release / total;
    const float ys = y + height * (1.0f - sustain);
    const Vec2 points[5] = {
        {x, y + height},
        {x + a * width, y},
        {x + (a + d) * width, ys},
        {x + ((((1.0f - a) - d) - r) + (a + d)) * width, ys},
        {x + width, y + height},
    };
    for (int i = 0; i < 4; ++i) ui->painter->line(points[i], points[i + 1], color);
}
