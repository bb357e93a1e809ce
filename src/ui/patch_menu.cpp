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
// - the bottom bar stands under the list's eight rows however many are
//   shown, so its buttons never move.
#include "ui/patch_menu.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "patch/last_sound.h"
#include "patch/patch_library.h"
#include "patch/patch_path.h"
#include "patch/random_sound.h"
#include "patch_format/patch_file.h"
#include "ui/compare.h"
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

// The sound now comes from the patch `name` of `folder`.
void setCurrentPatchIn(UiContext* ui, const char* folder, const char* name)
{
    char copy[kPatchNameSize];
    copyName(copy, name);  // name may be a slot of the listing
    char folderCopy[kFolderPathSize];
    std::snprintf(folderCopy, sizeof folderCopy, "%s", folder);
    copyName(ui->currentPatch, copy);
    copyName(ui->nameInput, copy);
    std::snprintf(ui->currentPatchFolder, sizeof ui->currentPatchFolder, "%s", folderCopy);
    ui->nameSelected = 0;
    ++ui->soundOrigin;
}

// A seed for "Random" from the moment of the click.
std::uint32_t randomSeed(const InputSnapshot& in)
{
    const double t = in.time * 1000003.0 + in.mouseX * 7919.0 + in.mouseY;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(t < 0 ? -t : t) * 2654435761u) | 1u;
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

// Tells why a save or a star click did not take: `shown` on the status line
// (cut to what it holds), `told` in one line on the error stream.
void tellProblem(UiContext* ui, const std::string& shown, const std::string& told)
{
    std::snprintf(ui->patchStatus, sizeof ui->patchStatus, "%s", shown.c_str());
    std::fprintf(stderr, "Quavermill: %s\n", told.c_str());
}

// Saves under the name field's text; on success it becomes the current patch
// and the listing is read again. The field and its focus stay as they are.
// A name that has no path, or a file that cannot be written, is told.
void savePatch(Browser& b)
{
    UiContext* ui = b.ui;
    const std::string name = ui->nameInput;
    char path[kPatchPathSize];
    if (!patchPath(ui, ui->nameInput, path)) {
        // A name of at most 63 characters in a folder of at most 255 always
        // fits a path: what is refused would leave its folder.
        tellProblem(ui, "Not saved: an empty, \".\" or \"..\" part in the name",
                    "not saved: the name \"" + name + "\" has an empty, \".\" or \"..\" part");
        return;
    }
    if (patchSave(b.synth, path) != 1) {
        const std::string reason = patchSaveFailure(path, errno);
        tellProblem(ui, "Not saved: " + reason, "cannot save " + std::string(path) + ": " + reason);
        return;
    }
    ui->patchStatus[0] = '\0';
    copyName(ui->currentPatch, ui->nameInput);
    std::snprintf(ui->currentPatchFolder, sizeof ui->currentPatchFolder, "%s", ui->library.currentFolder);
    ++ui->soundOrigin;
    rescan(ui);
}

// A click on a patch's star: marks or unmarks it and writes the list. What
// keeps the click from being kept (a full list, a file that was not read
// whole, a failed write) is told; the mark in memory changes even so.
void toggleStar(UiContext* ui, const char* name)
{
    PatchLibrary* lib = &ui->library;
    const bool marking = !patchIsFavorite(lib, name);
    const int written = patchToggleFavorite(lib, name);
    const std::string reason = std::strerror(errno);
    const std::string star = "the star on \"" + std::string(name) + "\" is not kept: ";
    if (marking && !patchIsFavorite(lib, name)) {
        tellProblem(ui, "Star not kept: " + std::to_string(kMaxFavorites) + " favourites already",
                    star + "the list holds " + std::to_string(kMaxFavorites) + " favourites already");
    } else if (lib->favoritesTail.incomplete) {
        tellProblem(ui, "Star not kept: favorites.txt not read whole",
                    star + kFavoritesPath + " could not be read whole (" + lib->favoritesTail.why +
                        ") and is left as it is");
    } else if (!written) {
        tellProblem(ui, "Star not kept: " + reason, star + "cannot write " + kFavoritesPath + ": " + reason);
    } else {
        ui->patchStatus[0] = '\0';
    }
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

    // Any click moves the focus: into the field, selecting the whole name,
    // or out of it.
    if (clickedIn(b, x + 6, y0, x + w - 70, y0 + 16)) {
        ui->textFocusId = kNameFieldId;
        ui->nameSelected = ui->nameInput[0] ? 1 : 0;
    } else if (b.click && ui->textFocusId == kNameFieldId) {
        ui->textFocusId = -1;
        ui->nameSelected = 0;
    }
    const bool focused = ui->textFocusId == kNameFieldId;
    if (!focused) ui->nameSelected = 0;

    // Printable ASCII is appended up to 63 characters; Backspace takes the
    // last one. While the name is selected, the first key replaces it whole.
    if (focused) {
        std::size_t length = strnlen(ui->nameInput, kPatchNameSize - 1);
        if (ui->nameSelected && (in.typedCount > 0 || in.backspacePressed)) {
            length = 0;
            ui->nameSelected = 0;
            ui->nameInput[0] = '\0';
        } else if (in.backspacePressed && length > 0) {
            --length;
        }
        for (int i = 0; i < in.typedCount && i < kMaxTypedPerFrame; ++i) {
            const int c = in.typed[i];
            if (c >= 32 && c <= 126 && length < kMaxNameLength) ui->nameInput[length++] = static_cast<char>(c);
        }
        ui->nameInput[length] = '\0';
    }

    drawRect(ui, x + 6, y0, w - 76, 16, kFieldFill);
    drawRectLines(ui, x + 6, y0, w - 76, 16, focused ? kFocusBlue : kBorder);
    if (ui->nameSelected) {
        drawRect(ui, x + 9, y0 + 1, std::trunc(measureText(ui, ui->nameInput)) + 2, 14, kFocusBlue);
    }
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

// Whether the listing's patch `name` is the one the sound came from: the
// same name in the same folder.
bool isCurrentPatch(const UiContext* ui, const char* name)
{
    return std::strncmp(name, ui->currentPatch, kPatchNameSize) == 0 &&
           std::strncmp(ui->library.currentFolder, ui->currentPatchFolder, kFolderPathSize) == 0;
}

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

// Goes up (the ".." row) or into the row's folder and reads the listing
// again; the current patch stays what the sound came from, wherever it lies.
// A folder that is gone (or a name the listing had to cut) is not entered;
// the list is read again instead.
void openFolderRow(Browser& b, int row)
{
    UiContext* ui = b.ui;
    const int moved = row < b.hasUp ? patchLeaveFolder(&ui->library)
                                    : patchEnterFolder(&ui->library, ui->library.folderNames[row - b.hasUp]);
    if (moved) {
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
            if (isCurrentPatch(ui, ui->library.patchNames[b.visible[i]])) {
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

    const Look& look = kPatchRow[isCurrentPatch(ui, name)];
    drawRect(ui, x + 6, ry, w - 30, kRowHeight, look.fill);
    drawRectLines(ui, x + 6, ry, w - 30, kRowHeight, look.outline);
    drawText(ui, name, x + 10, ry + 2, look.text);

    const Look& star = kStar[patchIsFavorite(&ui->library, name) != 0];
    drawRect(ui, x + w - 22, ry, 16, kRowHeight, star.fill);
    drawRectLines(ui, x + w - 22, ry, 16, kRowHeight, star.outline);
    drawTextCentred(ui, "*", x + w - 14, ry + 2, star.text);

    if (ui->confirmInit) return;
    if (clickedIn(b, x + w - 22, ry, x + w - 6, ry + kRowHeight)) {
        toggleStar(ui, name);
    } else if (clickedIn(b, x + 6, ry, x + w - 24, ry + kRowHeight)) {
        if (loadPatch(b, name)) ui->selectedRow = row;
    }
}

// Up to 8 rows from listScroll on; true when a folder row was opened (the
// call ends there).
bool drawRows(Browser& b)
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
    return false;
}

// ---------------------------------------------------------------------------
// The bottom bar and the reset question.

enum class BarResult { Stay, Closed, InitAsked };

// The separator and Rescan, Init, Random, A/B and Close under the list's
// eight rows. Each button acts right after it is drawn, and none while the
// reset question is open.
BarResult bottomBar(Browser& b)
{
    UiContext* ui = b.ui;
    const float x = b.x, w = b.w, bw = b.bw;
    const float by = b.ly + kListHeight;
    drawLine(ui, x + 6, by + 6, x + w - 6, by + 6, kBorder);
    const float top = by + 13;
    const auto left = [&](int k) { return x + 6 + static_cast<float>(k) * (bw + 4); };
    BarResult result = BarResult::Stay;

    if (uiBoxButton(ui, left(0), top, bw, kButtonHeight, kButtonFill, kTextDim, "Rescan", kText) &&
        !ui->confirmInit) {
        rescan(ui);
    }
    if (uiBoxButton(ui, left(1), top, bw, kButtonHeight, kInitFill, kAmber, "Init", kAmber) && !ui->confirmInit) {
        ui->confirmInit = 1;
        ui->textFocusId = -1;
        ui->confirmOverwrite = 0;
        result = BarResult::InitAsked;
    }
    // A new sound, not any patch's: the name goes, the field's text stays.
    if (uiBoxButton(ui, left(2), top, bw, kButtonHeight, kButtonFill, kTextDim, "Random", kText) &&
        !ui->confirmInit) {
        patchRandomSound(b.synth, randomSeed(uiInput(ui)));
        ui->currentPatch[0] = '\0';
        ui->currentPatchFolder[0] = '\0';
    }
    const char* slot = ui->compareSlot == 0 ? "A/B: A" : "A/B: B";
    if (uiBoxButton(ui, left(3), top, bw, kButtonHeight, kButtonFill, kTextDim, slot, kText) && !ui->confirmInit) {
        uiToggleCompare(ui, b.synth);
    }
    if (uiBoxButton(ui, left(4), top, bw, kButtonHeight, kRedFill, kBorder, "Close", kText) && !ui->confirmInit) {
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
        ui->currentPatchFolder[0] = '\0';
        ui->nameInput[0] = '\0';
        ++ui->soundOrigin;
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

void uiSetCurrentPatch(UiContext* ui, const char* name) { setCurrentPatchIn(ui, ui->library.currentFolder, name); }

int uiSaveLastSound(const UiContext* ui, const Synth* synth)
{
    // The patch as a path relative to patches/, its folder included.
    std::string path = ui->currentPatch;
    if (ui->currentPatch[0] && ui->currentPatchFolder[0]) path = std::string(ui->currentPatchFolder) + "/" + path;
    return patchSaveLastSound(synth, path.c_str());
}

int uiLoadLastSound(UiContext* ui, Synth* synth)
{
    char path[kLastSoundNameSize];
    if (!patchLoadLastSound(synth, path)) return 0;
    if (path[0] == '\0') {
        ui->currentPatch[0] = '\0';
        ui->currentPatchFolder[0] = '\0';
        return 1;
    }
    // The folder before the last "/", when it is one the browser can enter
    // (an older file holds a bare name: a patch of the top folder); the
    // browser then opens there.
    const std::string whole = path;
    const std::size_t slash = whole.rfind('/');
    std::string folder;
    std::string name = whole;
    if (slash != std::string::npos && slash + 1 < whole.size()) {
        const std::string candidate = whole.substr(0, slash);
        PatchLibrary* lib = &ui->library;
        char saved[kFolderPathSize];
        std::snprintf(saved, sizeof saved, "%s", lib->currentFolder);
        lib->currentFolder[0] = '\0';
        bool entered = true;
        std::size_t from = 0;
        while (entered && from <= candidate.size()) {
            const std::size_t to = candidate.find('/', from);
            const std::string part = candidate.substr(from, to == std::string::npos ? std::string::npos : to - from);
            entered = patchEnterFolder(lib, part.c_str()) == 1;
            if (to == std::string::npos) break;
            from = to + 1;
        }
        if (entered) {
            folder = candidate;
            name = whole.substr(slash + 1);
        } else {
            std::snprintf(lib->currentFolder, sizeof lib->currentFolder, "%s", saved);
        }
    }
    setCurrentPatchIn(ui, folder.c_str(), name.c_str());
    return 1;
}

int uiLoadPatchAtPosition(UiContext* ui, Synth* synth, int position)
{
    // The bank as the disk holds it now, whether or not the browser was ever
    // opened; the browser's folder, scroll and selection are not reset.
    char folder[kFolderPathSize];
    char name[kPatchNameSize];
    if (!patchBankEntry(position, folder, name)) return 0;
    char path[kPatchPathSize];
    if (patchBuildPath(path, kPatchPathSize, folder, name) != 1 || patchLoad(synth, path) != 1) return 0;
    setCurrentPatchIn(ui, folder, name);
    // The question would save the new sound under the name it asked about.
    ui->confirmOverwrite = 0;
    ui->textFocusId = -1;
    const int count = patchRescan(&ui->library);
    if (ui->patchMenuOpen) {
        ui->selectedRow = -1;
        for (int i = 0; i < count && i < kMaxPatches; ++i) {
            if (isCurrentPatch(ui, ui->library.patchNames[i])) ui->selectedRow = rowOfPatch(ui, i);
        }
    }
    return 1;
}

void uiOpenPatchMenu(UiContext* ui)
{
    rescan(ui);
    ui->patchStatus[0] = '\0';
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
    b.bw = (width - 28) / 5;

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
    // The separator under the name row, or in its place the status line.
    if (ui->patchStatus[0]) {
        drawText(ui, ui->patchStatus, x + 10, y + 44, palette::kAmber);
    } else {
        drawLine(ui, x + 6, y + 48, x + width - 6, y + 48, palette::kBorder);
    }

    tabs(b);
    buildRows(b);
    wheel(b);
    if (keyboardNavigation(b)) return;
    scrollBar(b);

    if (drawRows(b)) return;
    const BarResult bar = bottomBar(b);
    if (bar == BarResult::Closed) return;
    if (ui->confirmInit) resetQuestion(b, bar == BarResult::InitAsked);
}
