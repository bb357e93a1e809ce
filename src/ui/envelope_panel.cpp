// The envelope panel.
#include <cmath>

#include "synth/shared_value.h"
#include "ui/palette.h"
#include "ui/panel.h"
#include "ui/panels.h"
#include "ui/widgets.h"

namespace {

// Attack, decay, sustain, release, top to bottom (the order of the
// envelope's parameter table), each row with its letter.
constexpr const char* kSliderLetters[ENV_PARAM_COUNT] = {"A", "D", "S", "R"};

struct StageLook {
    const char* text;
    Color color;
};

// Indexed by EnvStage.
constexpr StageLook kStages[5] = {
    {"IDLE", palette::kTextDim},
    {"ATTACK", palette::kLampGreen},
    {"DECAY", palette::kYellow},
    {"SUSTAIN", palette::kSkyBlue},
    {"RELEASE", palette::kRed},
};

}  // namespace

void uiEnvelopePanel(UiContext* ui, const ParamGroup& group, float x, float y, float w, float h, Envelope* env)
{
    // Frame; an envelope has no on/off lamp.
    const Panel p = panelBegin(ui, x, y, w, h, group.title);

    // The shape as the values stand at the start of the frame.
    drawRect(ui, x + 6, y + 26, w - 12, 40, palette::kShapeFill);
    drawRectLines(ui, x + 6, y + 26, w - 12, 40, palette::kBorder);
    uiADSRShape(ui, x + 6, y + 26, w - 12, 40, loadShared(env->attack), loadShared(env->decay),
                loadShared(env->sustain), loadShared(env->release), palette::kLampGreen);
    panelSeparator(p, y + 72);

    // One slider row per value, its letter at the left.
    for (int k = 0; k < ENV_PARAM_COUNT; ++k) {
        const float rowY = y + 78 + 30 * static_cast<float>(k);
        panelRowLabel(p, kSliderLetters[k], x + 6, rowY);
        panelParamSlider(p, group, group.fields[k], env, x + 18, rowY, w - 24, "");
    }
    panelSeparator(p, y + 198);

    // The stage, as the audio thread and the note events last left it.
    panelSectionLabel(p, "Stage:", x + 6, y + 204);
    const int stage = loadShared(env->stage);
    if (stage >= 0 && stage < 5) {
        const float textLeft = x + 6 + std::trunc(measureText(ui, "Stage: "));
        drawText(ui, kStages[stage].text, textLeft, y + 204, kStages[stage].color);
    }
}
