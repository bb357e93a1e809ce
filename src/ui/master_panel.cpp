// The master panel.
#include "ui/master_panel.h"

#include "midi/midi.h"
#include "midi_input/midi_input.h"
#include "synth/shared_value.h"
#include "ui/controls.h"
#include "ui/palette.h"
#include "ui/panel.h"
#include "ui/patch_menu.h"
#include "ui/toolkit.h"
#include "ui/widgets.h"

namespace {

constexpr float kLampInset = 22.0f;  // push lamps stand where the other panels' "Active" lamp stands

// The name of the connected device as the latest scan lists it; "..." when
// the list no longer has it.
const char* connectedName(const MidiContext* midi, int connectedId)
{
    for (int i = 0; i < midi->deviceCount && i < kMaxMidiDevices; ++i) {
        const MidiDevice& d = midi->devices[i];
        if (d.id == connectedId && d.port == midi->connectedPort) return d.name;
    }
    return "...";
}

// Eight lamps in two rows of four from (lx, ly), lit while the voice sounds.
void voiceLamps(const Panel& p, const Synth* synth, float lx, float ly)
{
    for (int i = 0; i < kVoiceCount; ++i) {
        const int on = loadShared(synth->voices[i].active);
        drawTile(p.ui, on ? TILE_LAMP_ON : TILE_LAMP_OFF, lx + 18.0f * static_cast<float>(i % 4),
                 ly + 18.0f * static_cast<float>(i / 4), on ? palette::kLampGreen : palette::kTextDim);
    }
}

}  // namespace

void uiMasterPanel(UiContext* ui, float x, float y, float w, float h, Synth* synth)
{
    // A controller captured since the last frame binds before anything draws.
    uiCompleteLearn(ui);

    const ParamGroup& group = panelGroup(RECORD_MASTER, 0);
    Panel p = panelBegin(ui, x, y, w, h, group.title);
    const float column = (w - 12) / 2;
    const float bx = x + w - kLampInset;

    panelParamKnob(p, group, group.fields[MASTER_PARAM_VOLUME], synth, x + w / 2 - 16, y + 26, "Volume");
    panelSeparator(p, y + 78);

    panelParamKnob(p, group, group.fields[MASTER_PARAM_PITCH_BEND_RANGE], synth, x + 6 + column / 2 - 16,
                   y + 84, "PB Range");
    panelSectionLabel(p, "Voices", x + 6 + column, y + 84);
    voiceLamps(p, synth, x + 6 + column, y + 96);
    panelSeparator(p, y + 136);

    if (ui->hostMapsControllers) {
        // Inside a host: its MIDI routing and controller mapping stand for
        // the devices menu and learn.
        panelSectionLabel(p, "MIDI", x + 6, y + 142);
        panelReadMouse(&p);  // serves every lamp below
        drawText(ui, "From the host", x + 6, y + 154, palette::kTextDim);
        panelSeparator(p, y + 166);
    } else {
        // MIDI input: the lamp rescans and opens the devices menu.
        MidiContext* midi = ui->midi;
        const int connectedId = midi ? midi->connectedId : -1;
        const bool connected = connectedId >= 0;
        panelSectionLabel(p, "MIDI", x + 6, y + 142);
        drawTile(ui, connected ? TILE_LAMP_ON : TILE_LAMP_OFF, bx, y + 142, palette::kUntinted);
        panelReadMouse(&p);  // serves this lamp and every one below
        if (panelLampHit(p, bx, y + 142)) {
            if (midi) midiScanInputs(midi);
            ui->midiMenuOpen = 1;
        }
        if (connected) {
            drawText(ui, connectedName(midi, connectedId), x + 6, y + 154, palette::kLampGreen);
        } else {
            drawText(ui, "Not connected", x + 6, y + 154, palette::kTextDim);
        }
        panelSeparator(p, y + 166);
    }

    // Patches: the lamp opens the browser on a fresh listing.
    panelSectionLabel(p, "Patches", x + 6, y + 173);
    if (panelLampButton(p, TILE_LAMP_ON, bx, y + 173, palette::kUntinted)) uiOpenPatchMenu(ui);
    if (ui->currentPatch[0]) {
        drawText(ui, ui->currentPatch, x + 6, y + 185, palette::kLampGreen);
    } else {
        drawText(ui, "No patch", x + 6, y + 185, palette::kTextDim);
    }
    panelSeparator(p, y + 197);

    if (ui->hostMapsControllers) {
        panelSectionLabel(p, "MIDI Lrn", x + 6, y + 204);
        drawText(ui, "Host's mapping", x + 6, y + 216, palette::kTextDim);
        panelSeparator(p, y + 228);
    } else {
        // MIDI learn: the lamp blinks yellow every quarter second while a learn is
        // under way; a click starts one or cancels it.
        panelSectionLabel(p, "MIDI Lrn", x + 6, y + 204);
        const bool learning = ui->learnState > LEARN_IDLE;
        const int lampTile = learning ? TILE_LAMP_ON : TILE_LAMP_OFF;
        const Color lampTint = learning ? (uiBlinkPhase(ui) ? palette::kYellow : palette::kYellowDark) : palette::kTextDim;
        if (panelLampButton(p, lampTile, bx, y + 204, lampTint)) uiToggleLearn(ui);
        // After a click the prompt follows the new state: empty once cancelled,
        // "Click a ctrl" once started.
        const char* prompt = ui->learnState == LEARN_PICK ? "Click a ctrl"
                             : ui->learnState == LEARN_LISTEN ? "Wiggle CC..."
                                                              : "";
        drawText(ui, prompt, x + 6, y + 216, palette::kYellow);
        panelSeparator(p, y + 228);
    }

    panelSectionLabel(p, "About", x + 6, y + 235);
    if (panelLampButton(p, TILE_LAMP_ON, bx, y + 235, palette::kUntinted)) ui->aboutOpen = 1;
    panelSeparator(p, y + 259);

    // How far the velocity shapes the level, centred in the panel's lower part.
    panelParamKnob(p, group, group.fields[MASTER_PARAM_VELOCITY_SENSITIVITY], synth, x + w / 2 - 16, y + 266,
                   "Vel");
}
