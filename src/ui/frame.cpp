#include "ui/frame.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>

#include "synth/shared_value.h"
#include "ui/about_menu.h"
#include "ui/keyboard_panel.h"
#include "ui/master_panel.h"
#include "ui/midi_menu.h"
#include "ui/panel.h"
#include "ui/panels.h"
#include "ui/patch_menu.h"
#include "ui/readout.h"
#include "ui/toolkit.h"
#include "ui/undo.h"

namespace {

// The user-interface context is compared up to the fields that live for one
// frame only (the painter, the input pointer and the clock limit).
constexpr std::size_t kUiCompared = offsetof(UiContext, painter);

// The MIDI input manager is the main thread's but for the learn hand-over
// and the program change request, which the MIDI threads write; those three
// words are read atomically, with the shared state, and the bytes around
// them are compared.
constexpr std::size_t kMidiLearnBegin = offsetof(MidiContext, learnArmed);
constexpr std::size_t kMidiLearnEnd = offsetof(MidiContext, programRequest) + sizeof(int);
static_assert(kMidiLearnEnd - kMidiLearnBegin == 3 * sizeof(int),
              "learnArmed, learnedCc and programRequest lie side by side");

bool sameMidi(const MidiContext& a, const MidiContext& b)
{
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    return std::memcmp(x, y, kMidiLearnBegin) == 0 &&
           std::memcmp(x + kMidiLearnEnd, y + kMidiLearnEnd, sizeof(MidiContext) - kMidiLearnEnd) == 0;
}

void copyMidi(MidiContext* to, const MidiContext& from)
{
    auto* x = reinterpret_cast<unsigned char*>(to);
    const auto* y = reinterpret_cast<const unsigned char*>(&from);
    std::memcpy(x, y, kMidiLearnBegin);
    std::memcpy(x + kMidiLearnEnd, y + kMidiLearnEnd, sizeof(MidiContext) - kMidiLearnEnd);
}

// The snapshot byte for byte (padding too, so that copies compare equal),
// with the time set to 0: the frame reads the clock only through
// uiClockTicks, which the watch's clockUntil stands for.
void timelessInput(InputSnapshot* to, const InputSnapshot& from)
{
    std::memcpy(static_cast<void*>(to), &from, sizeof from);
    to->time = 0;
}

std::uint32_t loadWord(const int& field) { return static_cast<std::uint32_t>(loadShared(field)); }

// Where the boxes stand: one column, the browser highest, the About box lowest.
constexpr float kBoxX = 300;
constexpr float kBoxWidth = 420;
constexpr float kMidiMenuY = 100;
constexpr float kPatchMenuY = 80;
constexpr float kAboutY = 160;

bool midiMenuShown(const UiContext* ui, const MidiContext* midi) { return ui->midiMenuOpen && midi; }

bool pointerOn(const UiContext* ui, Rect r) { return uiHit(uiMouse(ui), r.x, r.y, r.width, r.height) != 0; }

// The boxes in the order they are drawn, so each lies on those before it.
enum Box : int { BOX_MIDI, BOX_PATCHES, BOX_ABOUT };

// Whether the pointer lies on an open box drawn from `first` on.
int pointerOnOpenBox(const UiContext* ui, const MidiContext* midi, Box first = BOX_MIDI)
{
    if (first <= BOX_MIDI && midiMenuShown(ui, midi) &&
        pointerOn(ui, uiMidiMenuRect(midi, kBoxX, kMidiMenuY, kBoxWidth))) {
        return 1;
    }
    if (first <= BOX_PATCHES && ui->patchMenuOpen && pointerOn(ui, uiPatchMenuRect(kBoxX, kPatchMenuY, kBoxWidth))) {
        return 1;
    }
    if (first <= BOX_ABOUT && ui->aboutOpen && pointerOn(ui, uiAboutMenuRect(kBoxX, kAboutY, kBoxWidth))) return 1;
    return 0;
}

// The box drawn last is the one on top.
void escape(UiContext* ui, const MidiContext* midi)
{
    if (ui->aboutOpen) {
        ui->aboutOpen = 0;
    } else if (ui->patchMenuOpen && (ui->confirmInit || ui->confirmOverwrite)) {
        ui->confirmInit = 0;  // the question is on top: it goes, unanswered, and the browser stays
        ui->confirmOverwrite = 0;
    } else if (ui->patchMenuOpen) {
        uiClosePatchMenu(ui);
    } else if (midiMenuShown(ui, midi)) {
        ui->midiMenuOpen = 0;
    } else {
        ui->quitRequested = 1;
    }
}

void takeProgramChange(UiContext* ui, Synth* synth, MidiContext* midi)
{
    if (!midi) return;
    const int request = std::atomic_ref<int>(midi->programRequest).exchange(0, std::memory_order_acq_rel);
    if (request > 0) uiLoadPatchAtPosition(ui, synth, request - 1);
}


}  // namespace

void uiFrameBegin(UiContext* ui, Synth* synth, MidiContext* midi)
{
    ui->clockUntil = std::numeric_limits<double>::infinity();
    uiUndoFrameStart(ui, synth);
    if (uiInput(ui).escapePressed) escape(ui, midi);
    takeProgramChange(ui, synth, midi);
    uiStartFrame(ui, pointerOnOpenBox(ui, midi));
}

void uiSynthPanels(UiContext* ui, Synth* synth)
{
    // Each panel shows its group's record: the template voice's for the
    // oscillators, envelopes and filter, the synth's own for the LFOs.
    auto record = [synth](const ParamGroup& g) { return paramRecord(synth, g); };
    const ParamGroup& osc0 = panelGroup(RECORD_OSCILLATOR, 0);
    const ParamGroup& osc1 = panelGroup(RECORD_OSCILLATOR, 1);
    const ParamGroup& ampEnv = panelGroup(RECORD_ENVELOPE, 0);
    const ParamGroup& modEnv = panelGroup(RECORD_ENVELOPE, 1);
    const ParamGroup& lfo0 = panelGroup(RECORD_LFO, 0);
    const ParamGroup& lfo1 = panelGroup(RECORD_LFO, 1);
    const ParamGroup& filter = panelGroup(RECORD_FILTER, 0);
    uiOscillatorPanel(ui, osc0, 10, 10, 220, 340, static_cast<Oscillator*>(record(osc0)));
    uiOscillatorPanel(ui, osc1, 10, 360, 220, 340, static_cast<Oscillator*>(record(osc1)));
    uiEnvelopePanel(ui, ampEnv, 240, 10, 180, 280, static_cast<Envelope*>(record(ampEnv)));
    uiEnvelopePanel(ui, modEnv, 240, 300, 180, 280, static_cast<Envelope*>(record(modEnv)));
    uiLfoPanel(ui, lfo0, 430, 10, 180, 155, static_cast<Lfo*>(record(lfo0)));
    uiLfoPanel(ui, lfo1, 430, 175, 180, 155, static_cast<Lfo*>(record(lfo1)));
    uiFilterPanel(ui, filter, 620, 10, 200, 300, static_cast<Filter*>(record(filter)));
    uiVoicePanel(ui, 430, 340, 180, 130, synth);
}

void uiMenus(UiContext* ui, Synth* synth, MidiContext* midi)
{
    // Where boxes overlap, the click belongs to the one on top.
    ui->pointerOnBoxAbove = pointerOnOpenBox(ui, midi, BOX_PATCHES);
    uiMidiMenu(ui, kBoxX, kMidiMenuY, kBoxWidth, midi);
    ui->pointerOnBoxAbove = pointerOnOpenBox(ui, midi, BOX_ABOUT);
    uiPatchMenu(ui, kBoxX, kPatchMenuY, kBoxWidth, synth);
    ui->pointerOnBoxAbove = 0;
    uiAboutMenu(ui, kBoxX, kAboutY, kBoxWidth);
}

void uiFrameEnd(UiContext* ui)
{
    uiUndoFrameEnd(ui);
    uiDrawReadout(ui);
}

void uiFrame(UiContext* ui, Synth* synth, MidiContext* midi)
{
    uiFrameBegin(ui, synth, midi);
    uiSynthPanels(ui, synth);
    uiMasterPanel(ui, 830, 10, 180, 360, synth);
    // Inside a host, notes reach the sound from the host's tracks; the
    // window's own keyboard would play only the window's copy of the sound.
    if (!ui->hostMapsControllers) uiKeyboardPanel(ui, 430, 540, synth);
    uiMenus(ui, synth, midi);
    uiFrameEnd(ui);
}

void uiReadSharedShown(const Synth* synth, const MidiContext* midi, SharedShown* out)
{
    // Every sound parameter, then what the voices show and the hand-overs
    // with the MIDI input.
    int n = soundParamsRead(synth, out->words);
    auto put = [&](std::uint32_t word) {
        if (n < kSharedShownWords) out->words[n++] = word;
    };
    for (const Voice& voice : synth->voices) put(loadWord(voice.active));
    for (const Voice& voice : synth->voices) put(static_cast<std::uint32_t>(uiVoiceHeldNote(voice)));
    put(loadWord(synth->voices[0].ampEnv.stage));
    put(loadWord(synth->voices[0].modEnv.stage));
    if (midi) {
        put(static_cast<std::uint32_t>(
            std::atomic_ref<int>(const_cast<int&>(midi->learnArmed)).load(std::memory_order_acquire)));
        put(static_cast<std::uint32_t>(
            std::atomic_ref<int>(const_cast<int&>(midi->learnedCc)).load(std::memory_order_acquire)));
        put(static_cast<std::uint32_t>(
            std::atomic_ref<int>(const_cast<int&>(midi->programRequest)).load(std::memory_order_acquire)));
    } else {
        put(0);
        put(0);
        put(0);
    }
    out->count = n;
}

bool uiSameShared(const SharedShown& a, const SharedShown& b)
{
    return a.count == b.count && std::memcmp(a.words, b.words, sizeof(a.words[0]) * a.count) == 0;
}

int uiSharedShownChanged(SharedShown* seen, const Synth* synth, const MidiContext* midi)
{
    SharedShown now;
    uiReadSharedShown(synth, midi, &now);
    if (uiSameShared(now, *seen)) return 0;
    *seen = now;
    return 1;
}

namespace {

// Whether anything a frame reads but the input differs from what the watch
// kept.
bool stateDiffers(const FrameWatch* watch, const UiContext* ui, const Synth* synth, const MidiContext* midi)
{
    if (ui->camera && std::memcmp(ui->camera, &watch->camera, sizeof(Camera2D)) != 0) return true;
    if (std::memcmp(ui, &watch->ui, kUiCompared) != 0) return true;
    if (midi && !sameMidi(*midi, watch->midi)) return true;
    SharedShown shared;
    uiReadSharedShown(synth, midi, &shared);
    return !uiSameShared(shared, watch->shared);
}

}  // namespace

int uiFrameDue(const FrameWatch* watch, const UiContext* ui, const Synth* synth, const MidiContext* midi)
{
    if (!watch->seen) return 1;
    InputSnapshot input;
    timelessInput(&input, uiInput(ui));
    if (uiInput(ui).time >= watch->clockUntil) return 1;
    if (std::memcmp(&input, &watch->input, sizeof input) != 0) return 1;
    return stateDiffers(watch, ui, synth, midi) ? 1 : 0;
}

void uiFrameWatched(FrameWatch* watch, UiContext* ui, Synth* synth, MidiContext* midi)
{
    // Taken before the frame runs: whatever another thread changes while it
    // runs differs from this, so the next frame draws it even when this one
    // read it too early.
    timelessInput(&watch->input, uiInput(ui));
    if (ui->camera) watch->camera = *ui->camera;
    std::memcpy(static_cast<void*>(&watch->ui), ui, kUiCompared);
    if (midi) copyMidi(&watch->midi, *midi);
    uiReadSharedShown(synth, midi, &watch->shared);
    uiFrame(ui, synth, midi);
    // A frame that changed what it reads (a click that closed a box, a drag
    // that turned a knob) drew what stood before the change: the next frame
    // is due at once, not at the next wake, which may be half a second off
    // when the press and the release came in one batch.
    watch->clockUntil = stateDiffers(watch, ui, synth, midi) ? uiInput(ui).time : ui->clockUntil;
    watch->seen = 1;
}
