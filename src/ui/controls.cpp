// The control registry, MIDI learn and the per-device controller bindings.
#include "ui/controls.h"

#include <atomic>

#include "config/cc_mappings.h"
#include "midi/midi.h"
#include "midi_input/midi_input.h"
#include "ui/undo.h"

namespace {

const ControlEntry* findControl(const UiContext* ui, int id)
{
    for (int i = 0; i < ui->controlCount; ++i) {
        if (ui->controls[i].id == id) return &ui->controls[i];
    }
    return nullptr;
}

}  // namespace

void registerControl(UiContext* ui, int id, float* value, float min, float max)
{
    if (findControl(ui, id)) return;  // the first registration holds
    if (ui->controlCount >= kMaxControls) return;
    ui->controls[ui->controlCount++] = ControlEntry{id, value, min, max};

    // Bind every waiting record of this control, keeping the others in order.
    int kept = 0;
    for (int i = 0; i < ui->pendingCount; ++i) {
        const CcMappingRecord rec = ui->pendingMappings[i];
        if (rec.controlId != id) {
            ui->pendingMappings[kept++] = rec;
            continue;
        }
        if (ui->midi && rec.cc >= 0 && rec.cc < kCcCount) {
            midiBindController(ui->midi, rec.cc, value, rec.min, rec.max, id);
        }
    }
    ui->pendingCount = kept;
}

// ---------------------------------------------------------------------------
// MIDI learn. The learn fields of the context belong to the main thread;
// learnArmed and learnedCc are shared with the MIDI thread and every write to
// them is an atomic exchange.

namespace {

void disarmLearn(MidiContext* midi)
{
    if (!midi) return;
    std::atomic_ref<int>(midi->learnArmed).exchange(0, std::memory_order_acq_rel);
    std::atomic_ref<int>(midi->learnedCc).exchange(-1, std::memory_order_acq_rel);
}

}  // namespace

void uiToggleLearn(UiContext* ui)
{
    if (ui->learnState > LEARN_IDLE) {
        disarmLearn(ui->midi);
        ui->learnState = LEARN_IDLE;
        ui->learnControlId = -1;
        ui->learnTarget = nullptr;
    } else {
        ui->learnState = LEARN_PICK;
        ui->learnControlId = -1;
    }
}

void uiCompleteLearn(UiContext* ui)
{
    MidiContext* midi = ui->midi;
    if (ui->learnState != LEARN_LISTEN || !midi) return;
    const int cc = std::atomic_ref<int>(midi->learnedCc).load(std::memory_order_acquire);  // read once
    if (cc < 0 || cc >= kCcCount) return;

    // Replaces whatever cc drove before; other controllers of the same
    // control keep their bindings. The binding it replaces is the undo's.
    uiUndoNoteLearn(ui, cc);
    midiBindController(midi, cc, ui->learnTarget, ui->learnMin, ui->learnMax, ui->learnControlId);
    midi->ccEdited[cc] = 1;
    disarmLearn(midi);
    ui->learnState = LEARN_IDLE;
    ui->learnControlId = -1;
    ui->learnTarget = nullptr;
    uiSaveCcMappings(midi);
}

// ---------------------------------------------------------------------------
// The mapping files: the connected device's, or the own input port's.

void uiSaveCcMappings(MidiContext* midi)
{
    if (!midi) return;
    const char* name = midiOwnPortName();
    if (midi->connectedId >= 0) {
        name = nullptr;
        for (int i = 0; i < midi->deviceCount; ++i) {
            const MidiDevice& d = midi->devices[i];
            if (d.id == midi->connectedId && d.port == midi->connectedPort) {
                name = d.name;
                break;
            }
        }
        if (!name) return;
    }

    // Only what this instance changed goes over the file; every other line,
    // whoever wrote it, stays as it is on disk.
    CcMappingChange changes[kCcCount];
    int count = 0;
    for (int cc = 0; cc < kCcCount; ++cc) {
        if (!midi->ccEdited[cc]) continue;
        const CcBinding& b = midi->ccMap[cc];  // this thread is the only writer
        changes[count++] = CcMappingChange{CcMappingRecord{cc, b.controlId, b.min, b.max}, b.bound};
    }
    if (count > 0) configMergeCcMappings(name, changes, count);
}

void uiLoadCcMappingsForDevice(UiContext* ui, const char* deviceName)
{
    if (ui->midi) midiUnbindAll(ui->midi);
    ui->pendingCount = 0;

    CcMappingRecord records[kMaxPendingMappings];
    const int count = configLoadCcMappings(deviceName, records, kMaxPendingMappings);
    for (int i = 0; i < count; ++i) {
        const CcMappingRecord& rec = records[i];
        // The range applied is the file's, not the control's registered one.
        if (const ControlEntry* control = findControl(ui, rec.controlId)) {
            if (ui->midi) midiBindController(ui->midi, rec.cc, control->value, rec.min, rec.max, rec.controlId);
        } else if (ui->pendingCount < kMaxPendingMappings) {
            ui->pendingMappings[ui->pendingCount++] = rec;
        }
    }
}
