// The control registry.
#include "ui/controls.h"

#include "midi/midi.h"

void registerControl(UiContext* ui, int id, float* value, float min, float max)
{
    for (int i = 0; i < ui->controlCount; ++i) {
        if (ui->controls[i].id == id) return;  // the first registration holds
    }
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
