// Quavermill: start-up, the frame loop and shutdown.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/audio_output.h"
#include "app/globals.h"
#include "app/working_folder.h"
#include "assets/embedded.h"
#include "config/last_device.h"
#include "platform/audio_device.h"
#include "platform/window.h"
#include "ui/controls.h"
#include "ui/frame.h"
#include "ui/last_sound.h"
#include "ui/toolkit.h"
#include "ui/viewport.h"

namespace {

constexpr int kWindowWidth = kCanvasWidth + 2 * kCanvasMargin;    // 1036
constexpr int kWindowHeight = kCanvasHeight + 2 * kCanvasMargin;  // 726
constexpr Color kBackground{189, 168, 131, 255};

// Connects the input named in config/last_device.txt, if it is listed, and
// loads its controller bindings even when it would not open. Without it, the
// bindings learned over the program's own input port apply.
void reconnectRememberedDevice(char* name, int size)
{
    if (configLoadLastDevice(name, size)) {
        for (int i = 0; i < gMidi.deviceCount; ++i) {
            const MidiDevice& dev = gMidi.devices[i];
            if (std::strcmp(dev.name, name) == 0) {
                midiDevConnect(&gMidi, dev.id, dev.port);
                uiLoadCcMappingsForDevice(&gUI, name);
                return;
            }
        }
    }
    uiLoadCcMappingsForDevice(&gUI, midiOwnPortName());
}

}  // namespace

int main()
{
    Camera2D camera{{0, 0}, {0, 0}, 0, 1};
    char lastDevice[128] = {0};

    // Before anything reads a relative path: the executable's folder, or the
    // user's data folder for an installed copy.
    enterWorkingFolder(stderr);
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
    // The sound of the last run, as the browser loads a patch; without a
    // readable file the initial sound stays.
    uiLoadLastSound(&gUI, &gSynth);

    // The loop draws a frame only when it has input or would draw anything
    // other than the last one; in between it sleeps until an event, a wake
    // from the MIDI input or the renderer (something shown changed), or the
    // clock changing what a widget shows, and the window keeps its picture.
    // The window's close button (or a stop signal) ends it, and so does
    // Escape when no box is open.
    static FrameWatch watch;  // what the last frame read (some 60 KB)
    while (!platformWindowShouldClose() && !gUI.quitRequested) {
        Painter& painter = platformPainter();
        const InputSnapshot& input = platformInput();
        gUI.painter = &painter;
        gUI.input = &input;
        if (platformWindowResized()) {
            recomputeViewPort(&camera, kCanvasWidth, kCanvasHeight, kCanvasMargin, input.screenWidth,
                              input.screenHeight);
        }
        if (platformFrameHasInput() || uiFrameDue(&watch, &gUI, &gSynth, &gMidi)) {
            synthSyncVoices(&gSynth);
            painter.setCamera(camera);  // this frame draws with the camera as it stood
            painter.clear(kBackground);
            uiFrameWatched(&watch, &gUI, &gSynth, &gMidi);
            platformPresentFrame();
        }
        platformWaitForFrame(watch.clockUntil);
    }

    // First of the shutdown steps, so that nothing after it can lose the sound.
    uiSaveLastSound(&gUI, &gSynth);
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
