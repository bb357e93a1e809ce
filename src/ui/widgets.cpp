// Knob, slider, waveform selector and envelope picture.
#include "ui/widgets.h"

#include <atomic>
#include <cmath>

#include "midi/midi.h"
#include "synth/param_taper.h"
#include "synth/params.h"
#include "synth/shared_value.h"
#include "ui/controls.h"
#include "ui/draw.h"
#include "ui/palette.h"
#include "ui/readout.h"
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

float clampValue(float v, float min, float max) { return std::fmin(max, std::fmax(min, v)); }

// Where the knob's pointer or the slider's handle stands for a value: its
// place on the taper; a linear control shows a value beyond its range
// beyond the travel's end, as it is (the first click brings it back).
float shownPosition(const Taper& taper, float v)
{
    if (taper.kind == TAPER_LINEAR) return taper.max > taper.min ? (v - taper.min) / (taper.max - taper.min) : 0.0f;
    return taperPosition(taper, v);
}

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
// left Control sets the middle of the travel (and starts the drag anew from
// there).
struct DragRule {
    int UiContext::*activeId;
    DragAxis axis;
    float span;  // canvas units
    bool controlCentres;
};

constexpr float kFineFactor = 10.0f;      // Shift: ten times the travel
constexpr float kWheelStep = 0.01f;       // of the range, per notch
constexpr float kFineWheelStep = 0.001f;  // with Shift

// The value the initial sound has for the control's parameter, in the
// parameter's own record instance; false for a control that edits none.
bool initialValue(int id, float* value)
{
    const SoundParam* p = soundParamByControl(id);
    if (!p || p->field->type != PARAM_FLOAT) return false;
    *value = paramInitial(*p->field, p->group->instance);
    return true;
}

// Where a drag starts again: the mouse where it is now, the value as it
// stands (and its place on the taper), the travel as Shift now asks.
void restartDrag(UiContext* ui, Vec2 m, float value, const Taper& taper, bool fine)
{
    ui->dragStartMouse = m;
    ui->dragStartValue = value;
    ui->dragStartPosition = taperPosition(taper, value);
    ui->dragFine = fine ? 1 : 0;
}

// The value `travel` of the taper's position away from `from` (the ends held).
float stepAlong(const Taper& taper, float from, float travel)
{
    if (travel == 0.0f) return from;
    return taperValue(taper, taperPosition(taper, from) + travel);
}

// While a controller is listened for, a Shift-drag on the control being
// learned sets the range the controller will sweep: from the value at the
// press to the value the drag reaches (along the taper, as a drag would move
// the control); the control itself stays. A drag that ends where it began
// leaves the whole range.
void rangeDrag(UiContext* ui, int id, Vec2 m, bool clicked, float before, const Taper& taper, const DragRule& rule)
{
    const InputSnapshot& in = uiInput(ui);
    int& active = ui->*rule.activeId;
    if (clicked && in.shiftDown) {
        active = id;
        ui->dragStartMouse = m;
        ui->dragStartValue = before;
        ui->dragStartPosition = taperPosition(taper, before);
        ui->learnMin = before;
        ui->learnMax = before;
    }
    if (active != id) return;
    const float travel = rule.axis == DragAxis::Up ? ui->dragStartMouse.y - m.y : m.x - ui->dragStartMouse.x;
    const float reached = taperValue(taper, ui->dragStartPosition + travel / rule.span);
    if (in.leftDown) {
        ui->learnMax = reached;
        return;
    }
    active = -1;
    if (ui->learnMin == ui->learnMax) {
        ui->learnMin = taper.min;
        ui->learnMax = taper.max;
    }
}

// The mouse on one knob or slider in this frame, `over` telling whether it
// lies on the control (and on no open box). While MIDI learn waits for a
// pick, a click picks the control and leaves its value alone; with no learn
// under way a click starts a drag, which follows the mouse from the value at
// the click while the button is held and ends when it is let go; Shift makes
// the travel ten times finer from the moment it is pressed or released; a
// second click on the same control in a quick series (a double-click) sets
// the initial sound's value and the drag goes on from there. The wheel over
// the control, while nothing is dragged, steps it by a hundredth of its
// travel per notch (a thousandth with Shift). Every move is along the
// control's taper: the mouse and the wheel move its position, the value
// follows. While a controller is being
// listened for, nothing moves but a range drag on the control being learned
// (rangeDrag). `before` is the value read at the start of
// the frame; it is written back only when the frame changed it. The control
// offers the value readout while the pointer rests on it (nothing else being
// dragged) and while it is dragged. Returns the value after this frame.
float dragControl(UiContext* ui, int id, Vec2 m, bool over, float* value, float before, const Taper& taper,
                  const DragRule& rule)
{
    const float min = taper.min;
    const float max = taper.max;
    const InputSnapshot& in = uiInput(ui);
    const bool clicked = in.leftPressed && over;
    if (clicked) ui->pressControlId = id;
    if (ui->learnState == LEARN_PICK) {
        if (clicked) pickForLearn(ui, id, value, min, max);
        return before;  // the click picks; it does not change the value
    }
    if (ui->learnState == LEARN_LISTEN && ui->learnControlId == id) {
        rangeDrag(ui, id, m, clicked, before, taper, rule);
        return before;
    }
    if (ui->learnState != LEARN_IDLE) return before;

    const bool fine = in.shiftDown != 0;
    int& active = ui->*rule.activeId;
    float v = before;
    bool edited = false;
    if (clicked) {
        active = id;
        float initial = 0.0f;
        if (in.leftDoubleClicked && ui->previousPressControlId == id && initialValue(id, &initial)) {
            v = clampValue(initial, min, max);
            edited = true;
        }
        restartDrag(ui, m, v, taper, fine);
    }

    if (active == id) {
        if (rule.controlCentres && in.leftControlDown) {
            v = taperValue(taper, 0.5f);
            restartDrag(ui, m, v, taper, fine);
            edited = true;
        } else if (in.leftDown) {
            if (fine != (ui->dragFine != 0)) restartDrag(ui, m, v, taper, fine);
            const float travel = rule.axis == DragAxis::Up ? ui->dragStartMouse.y - m.y : m.x - ui->dragStartMouse.x;
            const float span = ui->dragFine ? rule.span * kFineFactor : rule.span;
            const float moved = travel / span;
            v = moved == 0.0f ? clampValue(ui->dragStartValue, min, max)
                              : taperValue(taper, ui->dragStartPosition + moved);
            edited = true;
        } else {
            active = -1;
        }
    } else if (over && in.wheelMove != 0.0f && ui->knobActiveId == -1 && ui->sliderActiveId == -1) {
        v = clampValue(stepAlong(taper, before, in.wheelMove * (fine ? kFineWheelStep : kWheelStep)), min, max);
        edited = true;
    }
    return storeIfEdited(value, before, v, edited);
}

// The readout while the control is dragged, or while the pointer rests on
// it and no other control is dragged.
void offerReadout(UiContext* ui, int id, bool over, float value, Rect control, int above)
{
    const bool dragged = ui->knobActiveId == id || ui->sliderActiveId == id;
    const bool resting = over && ui->knobActiveId == -1 && ui->sliderActiveId == -1;
    // A range drag shows the end of the range it reaches.
    const bool ranging = dragged && ui->learnState == LEARN_LISTEN && ui->learnControlId == id;
    if (dragged || resting) uiOfferReadout(ui, id, ranging ? ui->learnMax : value, control, above);
}

}  // namespace

float uiKnob(UiContext* ui, int id, float x, float y, float* value, float min, float max, const char* label)
{
    return uiKnob(ui, id, x, y, value, taperOver(TAPER_LINEAR, min, max), label);
}

float uiKnob(UiContext* ui, int id, float x, float y, float* value, const Taper& taper, const char* label)
{
    registerControl(ui, id, value, taper.min, taper.max);
    const float before = loadShared(*value);

    drawLearnFrame(ui, id, std::trunc(x - 3), std::trunc(y - 3), kKnobSize + 6, kKnobSize + 6);
    if (ui->painter) {
        const float rotation = shownPosition(taper, before) * kKnobSweep + kKnobMinAngle - kKnobPictureAngle;
        ui->painter->texture(ui->tiles, kKnobFace, Rect{x + kKnobRadius, y + kKnobRadius, kKnobSize, kKnobSize},
                             Vec2{kKnobRadius, kKnobRadius}, rotation, palette::kUntinted);
    }
    drawTextCentred(ui, label, x + kKnobRadius, y + 34, palette::kText);

    const Vec2 m = uiMouse(ui);
    const float dx = m.x - (x + kKnobRadius);
    const float dy = m.y - (y + kKnobRadius);
    // A point at distance 16 is outside; nothing under an open box is.
    const bool over = std::sqrt(dx * dx + dy * dy) < kKnobRadius && !ui->pointerOnBox;
    const DragRule rule{&UiContext::knobActiveId, DragAxis::Up, kKnobDragSpan, true};
    const float after = dragControl(ui, id, m, over, value, before, taper, rule);
    offerReadout(ui, id, over, after, Rect{x, y, kKnobSize, kKnobSize}, 0);
    return after;
}

float uiSlider(UiContext* ui, int id, float x, float y, float width, float* value, float min, float max,
               const char* label)
{
    return uiSlider(ui, id, x, y, width, value, taperOver(TAPER_LINEAR, min, max), label);
}

float uiSlider(UiContext* ui, int id, float x, float y, float width, float* value, const Taper& taper,
               const char* label)
{
    registerControl(ui, id, value, taper.min, taper.max);
    const float before = loadShared(*value);

    drawLearnFrame(ui, id, std::trunc(x - 2), std::trunc(y - 2), std::trunc(width + 4), kSliderHeight + 4);
    drawRect(ui, x, y + 6, width, 4, palette::kBorder);
    drawTile(ui, TILE_SLIDER, x + shownPosition(taper, before) * (width - 16), y, palette::kUntinted);
    drawTextCentred(ui, label, x + width / 2, y + 18, palette::kText);

    const Vec2 m = uiMouse(ui);
    const bool over = uiHit(m, x, y, width, kSliderHeight) != 0 && !ui->pointerOnBox;
    const DragRule rule{&UiContext::sliderActiveId, DragAxis::Right, width, false};
    const float after = dragControl(ui, id, m, over, value, before, taper, rule);
    offerReadout(ui, id, over, after, Rect{x, y, width, kSliderHeight}, 1);
    return after;
}

int uiWaveformSelector(UiContext* ui, float x, float y, int selected)
{
    int result = selected;
    const Vec2 m = uiMouse(ui);
    const bool pressed = uiPanelPressed(ui);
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
