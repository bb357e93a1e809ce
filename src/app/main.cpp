// Quavermill: start-up, the frame loop and shutdown.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/audio_output.h"
#include "app/command_line.h"
#include "app/globals.h"
#include "app/working_folder.h"
#include "assets/embedded.h"
#include "config/last_device.h"
#include "midi_input/midi_input.h"
#include "platform/audio_device.h"
#include "platform/jack_audio.h"
#include "platform/window.h"
#include "ui/controls.h"
#include "ui/frame.h"
#include "ui/palette.h"
#include "ui/patch_menu.h"
#include "ui/toolkit.h"
#include "ui/viewport.h"

namespace {

constexpr int kWindowWidth = kCanvasWidth + 2 * kCanvasMargin;    // 1036
constexpr int kWindowHeight = kCanvasHeight + 2 * kCanvasMargin;  // 726
constexpr int kSdlSampleRate = 48000;
// Server rates the engine is played at; others leave JACK alone.
constexpr int kMinJackRate = 8000;
constexpr int kMaxJackRate = 384000;

enum class SoundOutput { Jack, Sdl, None };

// Opens the JACK client when JACK is to play: when asked for, or by default
// when a server runs and SDL_AUDIODRIVER does not name one of SDL's drivers.
// Called before anything else opens a JACK client, so that this one is
// "Quavermill".
SoundOutput openSoundOutput(const CommandLine& options)
{
    if (options.audio == AudioChoice::Sdl) return SoundOutput::Sdl;
    if (options.audio == AudioChoice::Auto) {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        if (driver && *driver) return SoundOutput::Sdl;
    }
    if (jackAudioOpen("Quavermill", JackPeriodOutputCallback, nullptr)) {
        const int rate = jackAudioSampleRate();
        if (rate >= kMinJackRate && rate <= kMaxJackRate) return SoundOutput::Jack;
        jackAudioClose();
    }
    if (options.audio == AudioChoice::Auto) return SoundOutput::Sdl;
    std::fprintf(stderr, "Quavermill: cannot play through JACK (no server is running, or it refused the client); "
                         "running without sound\n");
    return SoundOutput::None;
}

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

int main(int argc, char** argv)
{
    CommandLine options;
    const int usageExit = commandLineParse(argc, argv, &options, stdout, stderr);
    if (usageExit >= 0) return usageExit;

    Camera2D camera{{0, 0}, {0, 0}, 0, 1};
    char lastDevice[128] = {0};

    // Before anything reads a relative path: the executable's folder, or the
    // user's data folder for an installed copy.
    enterWorkingFolder(stderr);
    const SoundOutput output = openSoundOutput(options);
    if (!midiInit(&gMidi, &gSynth)) {
        jackAudioClose();
        return 1;
    }
    midiScanInputs(&gMidi);
    std::thread housekeeping(midiThread, &gMidi, &gRunning);
    synthInit(&gSynth, static_cast<float>(output == SoundOutput::Jack ? jackAudioSampleRate() : kSdlSampleRate));
    // Once the synthesizer it drives is set up; without a MIDI service the
    // program runs on without it. Through JACK, the audio client has it.
    midiOpenOwnInput(&gMidi, output == SoundOutput::Jack ? MidiOwnPort::AudioClient : MidiOwnPort::Service);

    if (!platformOpenWindow(kWindowWidth, kWindowHeight, "Quavermill")) {
        // Told, not hidden: without a window there is nothing to play. What
        // started so far stops in shutdown order (audio is not open yet).
        std::fprintf(stderr, "%s\n", platformWindowError());
        midiStopThread(&gRunning);
        housekeeping.join();
        jackAudioClose();
        midiClose(&gMidi);
        midiCloseOwnInput(&gMidi);
        return 1;
    }
    platformSetWindowIcon(icon_png, icon_png_len);

    recomputeViewPort(&camera, kCanvasWidth, kCanvasHeight, kCanvasMargin, platformInput().screenWidth,
                      platformInput().screenHeight);

    // Without a sound device (or a JACK server that would not start the
    // client) the program still runs, silently.
    if (output == SoundOutput::Jack) {
        jackAudioStart();
    } else if (output == SoundOutput::Sdl &&
               platformAudioOpen(kSdlSampleRate, options.bufferFrames, AudioOutputCallback)) {
        platformAudioStart();
    }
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
            painter.clear(palette::kWindowBackground);
            uiFrameWatched(&watch, &gUI, &gSynth, &gMidi);
            platformPresentFrame();
        }
        platformWaitForFrame(watch.clockUntil);
    }

    // First of the shutdown steps, so that nothing after it can lose the sound.
    uiSaveLastSound(&gUI, &gSynth);
    midiStopThread(&gRunning);
    platformAudioStop();
    platformAudioClose();
    jackAudioClose();
    housekeeping.join();
    uiClose(&gUI);
    platformCloseWindow();
    midiClose(&gMidi);
    midiCloseOwnInput(&gMidi);
    return 0;
}
