#include "ui/compare.h"

#include <cstdio>
#include <utility>

#include "synth/params.h"
#include "ui/undo.h"

void uiToggleCompare(UiContext* ui, Synth* synth)
{
    CompareSlot shown{};
    soundParamsRead(synth, shown.words);
    std::snprintf(shown.name, sizeof shown.name, "%s", ui->currentPatch);
    std::snprintf(shown.folder, sizeof shown.folder, "%s", ui->currentPatchFolder);
    shown.filled = 1;

    CompareSlot& other = ui->compareOther;
    if (other.filled) {
        // What the slot holds, written whole: the sound, its patch name and folder.
        soundParamsWrite(synth, other.words);
        std::snprintf(ui->currentPatch, sizeof ui->currentPatch, "%s", other.name);
        std::snprintf(ui->currentPatchFolder, sizeof ui->currentPatchFolder, "%s", other.folder);
        std::snprintf(ui->nameInput, sizeof ui->nameInput, "%s", other.name);
    }
    other = shown;  // the first switch leaves B a copy of A
    ui->compareSlot = ui->compareSlot == 0 ? 1 : 0;
    std::swap(ui->undo, ui->otherUndo);
    if (ui->undo) undoResume(ui->undo);
}
