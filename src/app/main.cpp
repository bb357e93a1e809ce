// Quavermill: start-up, the frame loop and shutdown.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/audio_output.h"
#include "app/globals.h"
#include "assets/embedded.h"
#include "config/last_device.h"
#include "platform/audio_device.h"
#include "platform/exe_dir.h"
#include "platform/window.h"
#include "ui/about_menu.h"
#include "ui/controls.h"
#include "ui/master_panel.h"
#include "ui/midi_menu.h"
#include "ui/panels.h"
#include "ui/patch_menu.h"
#include "ui/toolkit.h"
#include "ui/viewport.h"

namespace {

constexpr int kWindowWidth = kCanvasWidth + 2 * kCanvasMargin;    // 1036
constexpr int kWindowHeight = kCanvasHeight + 2 * kCanvasMargin;  // 726
constexpr Color kBackground{189, 168, 131, 255};

// Connects the input named in config/last_device.txt, if it is listed, and
// loads its controller bindings even when it would not open.
void reconnectRememberedDevice(char* name, int size)
{
    if (!configLoadLastDevice(name, size)) return;
    for (int i = 0; i < gMidi.deviceCount; ++i) {
        const MidiDevice& dev = gMidi.devices[i];
        if (std::strcmp(dev.name, name) == 0) {
            midiDevConnect(&gMidi, dev.id, dev.port);
            uiLoadCcMappingsForDevice(&gUI, name);
            return;
        }
    }
}

}  // namespace

int main()
{
    Camera2D camera{{0, 0}, {0, 0}, 0, 1};
    char lastDevice[128] = {0};

    chdirToExeDir();
    if (!midiInit(&gMidi, &gSynth)) return 1;
    midiScanInputs(&gMidi);
    std::thread housekeeping(midiThread, &gMidi, &gRunning);
    synthInit(&gSynth, 48000.0f);
    // Once the synthesizer it drives is set up; without a MIDI service the
    // program runs on without it.
    midiOpenOwnInput(&gMidi);

    if (!platformOpenWindow(kWindowWidth, kWindowHeight, "Quavermill")) {
        // Told, not hidden: without a window there is nothing to play. What
        // started so far stops in shutdown order (audio is not open yet).
        std::fprintf(stderr, "%s\n", platformWindowError());
        std::atomic_ref<int>(gRunning).exchange(0);
        housekeeping.join();
        midiClose(&gMidi);
        midiCloseOwnInput(&gMidi);
        return 1;
    }
    platformSetWindowIcon(icon_png, icon_png_len);

    recomputeViewPort(&camera, kCanvasWidth, kCanvasHeight, kCanvasMargin, platformInput().screenWidth,
                      platformInput().screenHeight);

    // Without a sound device the program still runs, silently.
    if (platformAudioOpen(48000, 1024, AudioOutputCallback)) platformAudioStart();
    platformSetTargetFps(120);
    uiInit(&gUI, &gMidi, &camera, &platformPainter());

    reconnectRememberedDevice(lastDevice, sizeof lastDevice);

    while (!platformWindowShouldClose()) {
        synthSyncVoices(&gSynth);

        Painter& painter = platformPainter();
        painter.setCamera(camera);  // this frame draws with the camera as it stood
        const InputSnapshot& input = platformInput();
        gUI.painter = &painter;
        gUI.input = &input;
        if (platformWindowResized()) {
            recomputeViewPort(&camera, kCanvasWidth, kCanvasHeight, kCanvasMargin, input.screenWidth,
                              input.screenHeight);
        }
        painter.clear(kBackground);

        // The panels edit the template voice and the global LFOs.
        Voice& tmpl = gSynth.voices[0];
        uiOscillatorPanel(&gUI, 0, 10, 10, 220, 340, &tmpl.osc[0], "Oscillator 0");
        uiOscillatorPanel(&gUI, 100, 10, 360, 220, 340, &tmpl.osc[1], "Oscillator 1");
        uiEnvelopePanel(&gUI, 200, 240, 10, 180, 280, &tmpl.ampEnv, "Envelope 0 - Amp");
        uiEnvelopePanel(&gUI, 250, 240, 300, 180, 280, &tmpl.modEnv, "Envelope 1 - Mod");
        uiLfoPanel(&gUI, 500, 430, 10, 180, 155, &gSynth.lfo[0], "LFO 0");
        uiLfoPanel(&gUI, 600, 430, 175, 180, 155, &gSynth.lfo[1], "LFO 1");
        uiFilterPanel(&gUI, 620, 10, 200, 300, &tmpl.filter, "Filter");
        uiMasterPanel(&gUI, 830, 10, 180, 360, &gSynth);

        // The boxes, each drawn only while open, over the panels.
        uiMidiMenu(&gUI, 300, 100, 420, &gMidi);
        uiPatchMenu(&gUI, 300, 80, 420, &gSynth);
        uiAboutMenu(&gUI, 300, 160, 420);

        platformEndFrame();
    }

    std::atomic_ref<int>(gRunning).exchange(0);
    platformAudioStop();
    platformAudioClose();
    housekeeping.join();
    uiClose(&gUI);
    platformCloseWindow();
    midiClose(&gMidi);
    midiCloseOwnInput(&gMidi);
    return 0;
}
