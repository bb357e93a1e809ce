// The MIDI devices menu.
#include "ui/midi_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/last_device.h"
#include "midi/midi.h"
#include "midi_input/midi_input.h"
#include "ui/controls.h"
#include "ui/draw.h"
#include "ui/modal_box.h"
#include "ui/palette.h"
#include "ui/toolkit.h"

namespace {

constexpr int kShownDevices = 10;
constexpr float kTitleInset = 6.0f;
constexpr float kCloseInset = 22.0f;
constexpr float kRowStep = 16.0f;
constexpr float kRowHeight = 14.0f;
constexpr float kButtonHeight = 16.0f;

struct RowLook {
    Color fill;
    Color outline;
    Color text;
};
constexpr RowLook kConnectedRow{palette::kGreenFill, palette::kLampGreen, palette::kLampGreen};
constexpr RowLook kOtherRow{palette::kRowFill, palette::kBorder, palette::kText};

// Title bar, Rescan, one row per shown device (or the "none found" line) and
// Close; ten rows at most.
float boxHeight(int deviceCount)
{
    if (deviceCount > kShownDevices) return 236.0f;
    return std::trunc(static_cast<float>(std::max(deviceCount, 1)) * kRowStep + 48 + 6 + 16 + 6);
}

// A click on a device's row: the connected one is let go with every binding;
// any other is connected, remembered and given its own bindings, whether or
// not it opened.
void pickDevice(UiContext* ui, MidiContext* midi, const MidiDevice& device, bool connected)
{
    if (connected) {
        midiDevDisconnect(midi);
        midiUnbindAll(midi);
        ui->pendingCount = 0;
        return;
    }
    char name[kMidiNameSize];
    std::memcpy(name, device.name, sizeof name);
    name[sizeof name - 1] = '\0';
    midiDevConnect(midi, device.id, device.port);
    configSaveLastDevice(name);
    // The name reaches a file only as config/cc_<sanitised name>.cfg.
    uiLoadCcMappingsForDevice(ui, name);
}

}  // namespace

Rect uiMidiMenuRect(const MidiContext* midi, float x, float y, float width)
{
    return Rect{x, y, width, boxHeight(midi ? midi->deviceCount : 0)};
}

void uiMidiMenu(UiContext* ui, float x, float y, float width, MidiContext* midi)
{
    if (!ui->midiMenuOpen || !midi) return;
    const float inner = width - 12;
    const float height = uiMidiMenuRect(midi, x, y, width).height;

    // The close tile closes the box from the next frame on; this one still draws.
    if (uiModalBox(ui, x, y, width, height, "MIDI Devices", kTitleInset, kCloseInset)) ui->midiMenuOpen = 0;

    if (uiBoxButton(ui, x + 6, y + 26, inner, kButtonHeight, palette::kButtonFill, palette::kTextDim, "Rescan",
                    palette::kText)) {
        midiScanInputs(midi);  // the rows below show the new list
    }

    float rowY = y + 48;
    if (midi->deviceCount == 0) {
        drawText(ui, "No MIDI inputs found.", x + 6, rowY + 2, palette::kTextDim);
        rowY += kRowStep;
    }
    for (int i = 0; i < midi->deviceCount && i < kShownDevices; ++i) {
        const MidiDevice& device = midi->devices[i];
        const bool connected = device.id == midi->connectedId && device.port == midi->connectedPort;
        const RowLook& look = connected ? kConnectedRow : kOtherRow;
        drawRect(ui, x + 6, rowY, inner, kRowHeight, look.fill);
        drawRectLines(ui, x + 6, rowY, inner, kRowHeight, look.outline);
        char text[kMidiNameSize + 32];
        std::snprintf(text, sizeof text, "[%d:%d] %.63s", device.id, device.port, device.name);
        drawText(ui, text, x + 10, rowY + 2, look.text);
        if (uiClicked(ui, x + 6, rowY, inner, kRowHeight)) pickDevice(ui, midi, device, connected);
        rowY += kRowStep;
    }

    if (uiBoxButton(ui, x + 6, rowY + 6, inner, kButtonHeight, palette::kRedFill, palette::kBorder, "Close",
                    palette::kText)) {
        ui->midiMenuOpen = 0;
    }
}
