// The patch browser. One call per frame draws the window and handles its
// input top to bottom: the title bar with its close box, the name row (the
// name field and Save, or the overwrite question), the tabs, the wheel and
// the arrow keys, the list rows, the bottom bar and the reset question.
//
// Two rules of this browser beyond the obvious ones:
// - the selection always names an existing row: when the list shrinks under
//   it (a tab switch, a favourite unmarked in the "* Favs" view, a rescan),
//   a selection past the last row becomes -1, so the keys start again from
//   the current patch or from the top;
// - with no row at all, the bottom bar stands one row below the list top, so
//   that its separator does not run through "(No patches found.)".
#include "ui/patch_menu.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "patch/last_sound.h"
#include "patch/patch_library.h"
#include "patch/patch_path.h"
#include "patch_format/patch_file.h"
#include "ui/draw.h"
#include "ui/modal_box.h"
#include "ui/palette.h"
#include "ui/toolkit.h"

namespace {

constexpr float kHeight = 240.0f;
constexpr int kRowsShown = 8;
constexpr float kRowStep = 16.0f;
constexpr float kRowHeight = 14.0f;
constexpr float kListHeight = 128.0f;  // 8 rows of 16
constexpr float kButtonHeight = 16.0f;
constexpr int kMaxNameLength = kPatchNameSize - 1;

using namespace palette;

struct Look {
    Color fill;
    Color outline;
    Color text;
};

// The tabs, by whether they are the one shown.
constexpr Look kAllTab[2] = {{kTabFill, kBorder, kTextDim}, {kTabShownFill, kBorderLight, kText}};
constexpr Look kFavsTab[2] = {{kTabFill, kBorder, kTextDim}, {kFavsTabShownFill, kYellow, kYellow}};

// Folder rows (and ".."), by whether selected; patch rows, by whether current;
// stars, by whether a favourite.
constexpr Look kFolderRow[2] = {{kFolderFill, kFolderOutline, kSkyBlue}, {kFolderSelectedFill, kSkyBlue, kSkyBlue}};
constexpr Look kPatchRow[2] = {{kRowFill, kBorder, kText}, {kGreenFill, kLampGreen, kLampGreen}};
constexpr Look kStar[2] = {{kStarFill, kBorder, kTextDim}, {kStarOnFill, kYellow, kYellow}};

// One call of the browser: where things stand, the one mouse reading, and the
// rows derived from the listing in this frame.
struct Browser {
    UiContext* ui;
    Synth* synth;
    const InputSnapshot* in;
    float x, y, w;
    float y0;  // name row
    float ty;  // tabs
    float ly;  // list top
    float tw;  // tab width
    float bw;  // bottom button width
    Vec2 m;
    bool click;
    int hasUp;        // the ".." row leads the list (not at the top folder)
    int folderCount;  // folder rows after it
    int visible[kMaxPatches];  // indices into patchNames of the patches shown
    int visibleCount;
    int total;  // rows: "..", folders, visible patches
};

// A click in this frame inside [x0, x1] x [y0, y1], edges included.
bool clickedIn(const Browser& b, float x0, float y0, float x1, float y1)
{
    return b.click && b.m.x >= x0 && b.m.x <= x1 && b.m.y >= y0 && b.m.y <= y1;
}

void copyName(char* dst, const char* src)
{
    std::snprintf(dst, kPatchNameSize, "%s", src);
}

// Lists the current folder again, scrolled to the top with no row selected.
void rescan(UiContext* ui)
{
    patchRescan(&ui->library);
    ui->listScroll = 0;
    ui->selectedRow = -1;
}


// The patch's file in the current folder; a name that would leave patches/
// has none, and fails as a name the file system refuses would.
bool patchPath(const UiContext* ui, const char* name, char (&path)[kPatchPathSize])
{
    return patchBuildPath(path, kPatchPathSize, ui->library.currentFolder, name, patchLibraryRoot(&ui->library)) == 1;
}

// Loads the named patch of the current folder; on success it becomes the
// current patch and the name field's text.
bool loadPatch(Browser& b, const char* name)
{
    char path[kPatchPathSize];
    if (!patchPath(b.ui, name, path) || patchLoad(b.synth, path) != 1) return false;
    uiSetCurrentPatch(b.ui, name);
    return true;
}

// Saves under the name field's text; on success it becomes the current patch
// and the listing is read again. The field and its focus stay as they are.
void savePatch(Browser& b)
{
    UiContext* ui = b.ui;
    char path[kPatchPathSize];
    if (!patchPath(ui, ui->nameInput, path) || patchSave(b.synth, path) != 1) return;
    copyName(ui->currentPatch, ui->nameInput);
    rescan(ui);
}

// ---------------------------------------------------------------------------
// The name row.

void overwriteQuestion(Browser& b)
{
    UiContext* ui = b.ui;
    drawRect(ui, b.x + 6, b.y0, b.w - 12, 16, kOverwriteFill);
    drawRectLines(ui, b.x + 6, b.y0, b.w - 12, 16, kAmber);
    char question[80];
    std::snprintf(question, sizeof question, "Overwrite '%s'?", ui->nameInput);
    drawText(ui, question, b.x + 10, b.y0 + 2, kAmber);

    const bool yes = uiBoxButton(ui, b.x + b.w - 98, b.y0, 44, kButtonHeight, kGreenFill, kLampGreen, "Yes", kText);
    const bool no = uiBoxButton(ui, b.x + b.w - 50, b.y0, 44, kButtonHeight, kRedFill, kBorder, "No", kText);
    if (yes) {
        savePatch(b);
        ui->confirmOverwrite = 0;  // whether the save worked or not
    } else if (no) {
        ui->confirmOverwrite = 0;
    }
}

void nameField(Browser& b)
{
    UiContext* ui = b.ui;
    const InputSnapshot& in = *b.in;
    const float x = b.x, w = b.w, y0 = b.y0;

    // Any click moves the focus: into the field, or out of it.
    if (clickedIn(b, x + 6, y0, x + w - 70, y0 + 16)) {
        ui->textFocusId = kNameFieldId;
    } else if (b.click && ui->textFocusId == kNameFieldId) {
        ui->textFocusId = -1;
    }
    const bool focused = ui->textFocusId == kNameFieldId;

    // Printable ASCII is appended up to 63 characters; Backspace takes the last one.
    if (focused) {
        std::size_t length = strnlen(ui->nameInput, kPatchNameSize - 1);
        for (int i = 0; i < in.typedCount && i < kMaxTypedPerFrame; ++i) {
            const int c = in.typed[i];
            if (c >= 32 && c <= 126 && length < kMaxNameLength) ui->nameInput[length++] = static_cast<char>(c);
        }
        if (in.backspacePressed && length > 0) --length;
        ui->nameInput[length] = '\0';
    }

    drawRect(ui, x + 6, y0, w - 76, 16, kFieldFill);
    drawRectLines(ui, x + 6, y0, w - 76, 16, focused ? kFocusBlue : kBorder);
    drawText(ui, ui->nameInput, x + 10, y0 + 2, kText);

    bool saveRequest = false;
    if (focused) {
        const long long halfSeconds = uiClockTicks(ui, 2.0);
        if (halfSeconds % 2 == 0) drawText(ui, "|", x + 10 + std::trunc(measureText(ui, ui->nameInput)), y0 + 2, kText);
        saveRequest = in.enterPressed != 0;
    }

    const bool named = ui->nameInput[0] != '\0';
    const Look save = named ? Look{kGreenFill, kLampGreen, kText} : Look{kRowFill, kBorder, kTextDim};
    if (uiBoxButton(ui, x + w - 66, y0, 60, kButtonHeight, save.fill, save.outline, "Save", save.text)) {
        saveRequest = true;
    }

    if (!saveRequest || !named) return;
    // Whatever the listing holds, the disk decides: a name beyond the listing,
    // one with a folder in it, a file another instance saved meanwhile, a
    // symbolic link. A name without a path fails in savePatch as before.
    char path[kPatchPathSize];
    if (patchPath(ui, ui->nameInput, path) && patchEntryExists(path)) {
        ui->confirmOverwrite = 1;
        ui->textFocusId = -1;
    } else {
        savePatch(b);
    }
}

// ---------------------------------------------------------------------------
// Tabs and the rows they show.

void tabs(Browser& b)
{
    UiContext* ui = b.ui;
    const int shown = ui->listTab == 1 ? 1 : 0;
    const Look& all = kAllTab[shown == 0];
    const Look& favs = kFavsTab[shown == 1];
    const bool allHit = uiBoxButton(ui, b.x + 6, b.ty, b.tw, 16, all.fill, all.outline, "All", all.text);
    const bool favsHit =
        uiBoxButton(ui, b.x + 10 + b.tw, b.ty, b.tw, 16, favs.fill, favs.outline, "* Favs", favs.text);
    if (ui->confirmInit) return;
    if (allHit || favsHit) {
        ui->listTab = favsHit ? 1 : 0;
        ui->listScroll = 0;
    }
}

// The rows of this frame: "..", the folders, and the patches the tab shows.
void listRows(const UiContext* ui, Browser& b)
{
    const int patchCount = ui->library.patchCount < kMaxPatches ? ui->library.patchCount : kMaxPatches;
    b.hasUp = ui->library.currentFolder[0] ? 1 : 0;
    b.folderCount = ui->library.folderCount < kMaxFolders ? ui->library.folderCount : kMaxFolders;
    b.visibleCount = 0;
    for (int i = 0; i < patchCount; ++i) {
        if (ui->listTab == 1 && !patchIsFavorite(&ui->library, ui->library.patchNames[i])) continue;
        b.visible[b.visibleCount++] = i;
    }
    b.total = b.hasUp + b.folderCount + b.visibleCount;
}

// The rows, and a selection kept in range of them.
void buildRows(Browser& b)
{
    listRows(b.ui, b);
    if (b.ui->selectedRow >= b.total || b.ui->selectedRow < -1) b.ui->selectedRow = -1;
}

int firstPatchRow(const Browser& b) { return b.hasUp + b.folderCount; }

// The row of the listing's patch `index` as the browser shows it: after ".."
// and the folders, among the patches the tab shows; -1 when it is not shown.
int rowOfPatch(const UiContext* ui, int index)
{
    Browser rows{};
    listRows(ui, rows);
    for (int k = 0; k < rows.visibleCount; ++k) {
        if (rows.visible[k] == index) return firstPatchRow(rows) + k;
    }
    return -1;
}

const char* patchOfRow(const Browser& b, int row)
{
    return b.ui->library.patchNames[b.visible[row - firstPatchRow(b)]];
}

// Goes up (the ".." row) or into the row's folder; either empties the
// current patch (a name of the folder left) and reads the listing again. A
// folder that is gone (or a name the listing had to cut) is not entered; the
// list is read again instead.
void openFolderRow(Browser& b, int row)
{
    UiContext* ui = b.ui;
    const int moved = row < b.hasUp ? patchLeaveFolder(&ui->library)
                                    : patchEnterFolder(&ui->library, ui->library.folderNames[row - b.hasUp]);
    if (moved) {
        ui->currentPatch[0] = '\0';
        ui->listScroll = 0;
        ui->selectedRow = -1;
    } else {
        rescan(ui);
    }
}

// ---------------------------------------------------------------------------
// The wheel and the arrow keys.

void wheel(Browser& b)
{
    if (b.m.y >= b.ly && b.m.y <= b.ly + kListHeight && !b.ui->pointerOnBoxAbove) {
        b.ui->listScroll -= static_cast<int>(std::trunc(b.in->wheelMove));  // away from the user: towards the top
    }
}

// Up and Down move the selection; moving onto a patch row loads it. Enter on
// a folder row opens it. Returns true when the folder changed, which ends the
// frame's call.
bool keyboardNavigation(Browser& b)
{
    UiContext* ui = b.ui;
    const InputSnapshot& in = *b.in;
    if (ui->textFocusId != -1 || ui->confirmOverwrite || ui->confirmInit || b.total <= 0) return false;

    int s = ui->selectedRow;
    // Nothing selected: start from the current patch when it is shown (loads nothing).
    if (s == -1 && ui->currentPatch[0]) {
        for (int i = 0; i < b.visibleCount; ++i) {
            if (std::strncmp(ui->library.patchNames[b.visible[i]], ui->currentPatch, kPatchNameSize) == 0) {
                s = ui->selectedRow = firstPatchRow(b) + i;
                break;
            }
        }
    }

    const bool down = in.downPressed != 0;
    const bool up = in.upPressed != 0;
    if (s == -1) {
        if (down) s = 0;
        else if (up) s = b.total - 1;
    } else if (down && s < b.total - 1) {
        if (!up) s = s + 1;  // Down and Up together cancel out
    } else if (up) {
        s = s > 0 ? s - 1 : 0;
    }

    if (s != ui->selectedRow) {
        ui->selectedRow = s;
        if (s >= firstPatchRow(b) && b.visibleCount > 0) loadPatch(b, patchOfRow(b, s));
    }

    if (in.enterPressed && ui->selectedRow >= 0 && ui->selectedRow < firstPatchRow(b)) {
        openFolderRow(b, ui->selectedRow);
        return true;
    }

    // Keep the selection in view.
    if (ui->selectedRow >= 0) {
        if (ui->selectedRow < ui->listScroll) ui->listScroll = ui->selectedRow;
        if (ui->selectedRow > ui->listScroll + kRowsShown - 1) ui->listScroll = ui->selectedRow - (kRowsShown - 1);
    }
    return false;
}

// Keeps the first row shown within the list, and draws the scroll bar when
// the rows do not fit.
void scrollBar(Browser& b)
{
    UiContext* ui = b.ui;
    const int last = b.total > kRowsShown ? b.total - kRowsShown : 0;
    if (ui->listScroll > last) ui->listScroll = last;
    if (ui->listScroll < 0) ui->listScroll = 0;
    if (b.total <= kRowsShown) return;
    const float total = static_cast<float>(b.total);
    drawRect(ui, b.x + b.w - 4, b.ly, 3, kListHeight, kScrollTrack);
    drawRect(ui, b.x + b.w - 4, b.ly + kListHeight * static_cast<float>(ui->listScroll) / total, 3,
             kListHeight * kRowsShown / total, kBorderLight);
}

// ---------------------------------------------------------------------------
// The list.

// A ".." or folder row; true when a click opened it (the call ends there).
bool folderRow(Browser& b, int row, float ry)
{
    UiContext* ui = b.ui;
    const Look& look = kFolderRow[row == ui->selectedRow];
    drawRect(ui, b.x + 6, ry, b.w - 12, kRowHeight, look.fill);
    drawRectLines(ui, b.x + 6, ry, b.w - 12, kRowHeight, look.outline);
    char text[68];
    if (row < b.hasUp) {
        std::snprintf(text, sizeof text, "..");
    } else {
        std::snprintf(text, sizeof text, "> %s", ui->library.folderNames[row - b.hasUp]);
    }
    drawText(ui, text, b.x + 10, ry + 2, look.text);
    if (ui->confirmInit || !clickedIn(b, b.x + 6, ry, b.x + b.w - 6, ry + kRowHeight)) return false;
    openFolderRow(b, row);
    return true;
}

// A patch row: its name (green while it is the current patch) and its star.
// A click on the star marks or unmarks it; a click on the name loads it.
void patchRow(Browser& b, int row, float ry)
{
    UiContext* ui = b.ui;
    const float x = b.x, w = b.w;
    char name[kPatchNameSize];
    copyName(name, patchOfRow(b, row));

    const Look& look = kPatchRow[std::strncmp(name, ui->currentPatch, kPatchNameSize) == 0];
    drawRect(ui, x + 6, ry, w - 30, kRowHeight, look.fill);
    drawRectLines(ui, x + 6, ry, w - 30, kRowHeight, look.outline);
    drawText(ui, name, x + 10, ry + 2, look.text);

    const Look& star = kStar[patchIsFavorite(&ui->library, name) != 0];
    drawRect(ui, x + w - 22, ry, 16, kRowHeight, star.fill);
    drawRectLines(ui, x + w - 22, ry, 16, kRowHeight, star.outline);
    drawTextCentred(ui, "*", x + w - 14, ry + 2, star.text);

    if (ui->confirmInit) return;
    if (clickedIn(b, x + w - 22, ry, x + w - 6, ry + kRowHeight)) {
        patchToggleFavorite(&ui->library, name);  // a failed write keeps the mark in memory
    } else if (clickedIn(b, x + 6, ry, x + w - 24, ry + kRowHeight)) {
        if (loadPatch(b, name)) ui->selectedRow = row;
    }
}

// Up to 8 rows from listScroll on. Stores how many were drawn; true when a
// folder row was opened (the call ends there).
bool listRows(Browser& b, int* drawn)
{
    UiContext* ui = b.ui;
    if (b.total == 0) drawText(ui, "(No patches found.)", b.x + 6, b.ly + 2, kTextDim);
    const int first = ui->listScroll;
    int n = 0;
    for (int row = first; row < b.total && n < kRowsShown; ++row, ++n) {
        const float ry = b.ly + kRowStep * static_cast<float>(row - first);
        if (row < firstPatchRow(b)) {
            if (folderRow(b, row, ry)) return true;
        } else {
            patchRow(b, row, ry);
        }
    }
    *drawn = n;
    return false;
}

// ---------------------------------------------------------------------------
// The bottom bar and the reset question.

enum class BarResult { Stay, Closed, InitAsked };

// The separator and Rescan, Init and Close under the last row drawn (under
// the message when there is no row). Each button acts right after it is
// drawn, and none while the reset question is open.
BarResult bottomBar(Browser& b, int drawn)
{
    UiContext* ui = b.ui;
    const float x = b.x, w = b.w, bw = b.bw;
    const float by = b.ly + kRowStep * static_cast<float>(b.total == 0 ? 1 : drawn);
    drawLine(ui, x + 6, by + 6, x + w - 6, by + 6, kBorder);
    const float top = by + 13;
    BarResult result = BarResult::Stay;

    if (uiBoxButton(ui, x + 6, top, bw, kButtonHeight, kButtonFill, kTextDim, "Rescan", kText) &&
        !ui->confirmInit) {
        rescan(ui);
    }
    if (uiBoxButton(ui, x + 10 + bw, top, bw, kButtonHeight, kInitFill, kAmber, "Init", kAmber) &&
        !ui->confirmInit) {
        ui->confirmInit = 1;
        ui->textFocusId = -1;
        ui->confirmOverwrite = 0;
        result = BarResult::InitAsked;
    }
    if (uiBoxButton(ui, x + 14 + 2 * bw, top, bw, kButtonHeight, kRedFill, kBorder, "Close", kText) &&
        !ui->confirmInit) {
        uiClosePatchMenu(ui);
        result = BarResult::Closed;
    }
    return result;
}

// "Clear to init?" over the window. It answers clicks only from the frame
// after the one in which it opened, so the click on "Init" cannot answer it.
void resetQuestion(Browser& b, bool openedNow)
{
    UiContext* ui = b.ui;
    const float x = b.x, y = b.y, w = b.w;
    drawRect(ui, x, y, w, kHeight, kShadeDeep);
    drawRect(ui, x + 12, y + 91, w - 24, 58, kQuestionBoxFill);
    drawRectLines(ui, x + 12, y + 91, w - 24, 58, kAmber);
    drawText(ui, "Clear to init?", x + 18, y + 97, kAmber);
    drawText(ui, "Unsaved changes will be lost.", x + 18, y + 109, kTextDim);

    const float bw = (w - 42) / 2;
    const bool yes = uiBoxButton(ui, x + 18, y + 127, bw, kButtonHeight, kGreenFill, kLampGreen, "Yes", kText);
    const bool no = uiBoxButton(ui, x + 24 + bw, y + 127, bw, kButtonHeight, kRedFill, kBorder, "No", kText);
    if (openedNow) return;
    if (yes) {
        synthResetPatch(b.synth);
        ui->currentPatch[0] = '\0';
        ui->nameInput[0] = '\0';
        ui->confirmInit = 0;  // the listing stays as it is
    } else if (no) {
        ui->confirmInit = 0;
    }
}

}  // namespace

void uiClosePatchMenu(UiContext* ui)
{
    ui->patchMenuOpen = 0;
    ui->textFocusId = -1;
    ui->confirmOverwrite = 0;
    ui->confirmInit = 0;
}

Rect uiPatchMenuRect(float x, float y, float width) { return Rect{x, y, width, kHeight}; }

void uiSetCurrentPatch(UiContext* ui, const char* name)
{
    char copy[kPatchNameSize];
    copyName(copy, name);  // name may be a slot of the listing
    copyName(ui->currentPatch, copy);
    copyName(ui->nameInput, copy);
}

int uiSaveLastSound(const UiContext* ui, const Synth* synth) { return patchSaveLastSound(synth, ui->currentPatch); }

int uiLoadLastSound(UiContext* ui, Synth* synth)
{
    char name[kPatchNameSize];
    if (!patchLoadLastSound(synth, name)) return 0;
    if (name[0] == '\0') {
        ui->currentPatch[0] = '\0';
    } else {
        uiSetCurrentPatch(ui, name);
    }
    return 1;
}

int uiLoadPatchAtPosition(UiContext* ui, Synth* synth, int position)
{
    // The listing as the disk holds it now, whether or not the browser was
    // ever opened; the browser's scroll and selection are not reset.
    const int count = patchRescan(&ui->library);
    if (position < 0 || position >= count || position >= kMaxPatches) return 0;
    char path[kPatchPathSize];
    if (!patchPath(ui, ui->library.patchNames[position], path) || patchLoad(synth, path) != 1) return 0;
    uiSetCurrentPatch(ui, ui->library.patchNames[position]);
    // The question would save the new sound under the name it asked about.
    ui->confirmOverwrite = 0;
    ui->textFocusId = -1;
    if (ui->patchMenuOpen) ui->selectedRow = rowOfPatch(ui, position);
    return 1;
}

void uiOpenPatchMenu(UiContext* ui)
{
    rescan(ui);
    ui->patchMenuOpen = 1;
}

void uiPatchMenu(UiContext* ui, float x, float y, float width, Synth* synth)
{
    if (!ui->patchMenuOpen) return;

    Browser b{};
    b.ui = ui;
    b.synth = synth;
    b.in = &uiInput(ui);
    b.x = x;
    b.y = y;
    b.w = width;
    b.y0 = y + 26;
    b.ty = y + 55;
    b.ly = y + 77;
    b.tw = (width - 16) / 2;
    b.bw = (width - 20) / 3;

    // Window, title and close box; the close box works in every state.
    char title[280];
    if (ui->library.currentFolder[0]) {
        std::snprintf(title, sizeof title, "Patches / %s", ui->library.currentFolder);
    } else {
        std::snprintf(title, sizeof title, "Patches");
    }
    const Rect box = uiPatchMenuRect(x, y, width);
    const bool closeHit = uiModalBox(ui, box.x, box.y, box.width, box.height, title, 6, 22);
    b.m = uiMouse(ui);
    b.click = uiPressed(ui) != 0;
    if (closeHit) {
        uiClosePatchMenu(ui);
        return;
    }

    if (ui->confirmOverwrite) {
        overwriteQuestion(b);
    } else {
        nameField(b);
    }
    drawLine(ui, x + 6, y + 48, x + width - 6, y + 48, palette::kBorder);

    tabs(b);
    buildRows(b);
    wheel(b);
    if (keyboardNavigation(b)) return;
    scrollBar(b);

    int drawn = 0;
    if (listRows(b, &drawn)) return;
    const BarResult bar = bottomBar(b, drawn);
    if (bar == BarResult::Closed) return;
    if (ui->confirmInit) resetQuestion(b, bar == BarResult::InitAsked);
}
