#pragma once
// The patch library: the folder tree of patch files under patches/, the
// sorted listing of one folder, the current folder, and the favourites list
// kept in patches/favorites.txt. Its state is one PatchLibrary record (the
// user interface holds one for the patch browser); everything here runs on
// the main thread.
//
// What the tree holds:
// - a patch is a non-directory entry whose name is at least one character
//   followed by ".json" (lower case, byte for byte); its name is the file
//   name without that ending;
// - a folder is a directory entry; folders nest to any depth;
// - entries whose name begins with "." are ignored.
// Listings hold at most kMaxPatches patches and kMaxFolders folders, names
// cut to kPatchNameSize - 1 bytes; the current folder path is at most
// kFolderPathSize - 1 characters.

#include <functional>

constexpr int kPatchNameSize = 64;  // names of at most 63 characters
constexpr int kMaxPatches = 256;
constexpr int kMaxFolders = 64;
constexpr int kMaxFavorites = 256;
constexpr int kFolderPathSize = 256;  // at most 255 characters

// The patches folder of the program, relative to its working folder.
constexpr const char* kPatchesFolder = "patches";
constexpr const char* kFavoritesPath = "patches/favorites.txt";
constexpr int kFavoritesTailSize = 32 * 1024;

// What a reading of the favourites file keeps besides the names it holds, so
// that writing the list back never cuts the file down: the names past the
// held ones, and whether the file was read whole at all.
struct FavoritesTail {
    // 1 when the file could not be read whole: it could not be opened or read
    // (no permission, say), a line held a zero byte, or more names followed
    // the held ones than `text` keeps. Such a file is never replaced.
    int incomplete;
    // Why it was not read whole, in a few words for the user ("Permission
    // denied", "a zero byte in a line"); empty when it was.
    char why[48];
    int length;  // bytes of text
    // The names past the held ones and the lines longer than a name (as the
    // file has them), in the file's order, each ended by "\n".
    char text[kFavoritesTailSize];
};

// Where the library stands: the tree it lists, the folder it lists, that
// folder's listing, and the favourites.
struct PatchLibrary {
    char root[kFolderPathSize];  // the patches folder: kPatchesFolder for the program
    char currentFolder[kFolderPathSize];  // relative to patches/; empty at the top
    int patchCount;
    char patchNames[kMaxPatches][kPatchNameSize];
    int folderCount;
    char folderNames[kMaxFolders][kPatchNameSize];
    int favoriteCount;
    char favorites[kMaxFavorites][kPatchNameSize];
    FavoritesTail favoritesTail;  // what the file holds past the favourites
};

// The top folder of the tree at root (the program's patches/ when null; a
// root that does not fit is refused as null is taken) with an empty
// listing, and the favourites read from its favorites.txt (none when it is
// missing). The folder is not listed yet: patchRescan does that. Every
// function below that takes no root works in the program's patches/; those
// of the library work in its root.
void patchLibraryInit(PatchLibrary* lib, const char* root = nullptr);

// The patches folder the library lists: its root, or the program's
// patches/ for a library whose root is empty (one never set up).
const char* patchLibraryRoot(const PatchLibrary* lib);

// Sort order of every listing: byte-wise, as strcmp (upper case before lower
// case, digits before letters). Negative, zero or positive.
int cmpStrings(const char* a, const char* b);

// Lists the folder (a path relative to patches/; null or empty for the top)
// into the two arrays, each sorted. Creates the folder's last level when it
// is missing. When more entries exist than fit, the first ones the file
// system returns are kept. Stores the folder count and returns the patch
// count; a folder that cannot be listed (or whose path would leave
// patches/) gives 0 and 0 and leaves the arrays alone.
int patchScanDir(const char* folder, char (*patchNames)[kPatchNameSize], int patchCapacity,
                 char (*folderNames)[kPatchNameSize], int folderCapacity, int* folderCount,
                 const char* root = kPatchesFolder);

// Every patch of the tree under root (a folder's path: "patches", or an
// installed bank's folder) in the order the browser lists them, depth
// first: in each folder its sub-folders, each with all it holds, then its
// own patches, each sorted as a listing is (and cut as one is). visit gets
// the patch's folder relative to root ("" at the top, "Keys/Organs") and
// its name; it returns false to stop the walk.
void patchWalkBank(const char* root, const std::function<bool(const char* folder, const char* name)>& visit);
// The patch at `position` (0 first) of that order under patches/: its folder
// and name. 0 when the bank holds fewer.
int patchBankEntry(int position, char (&folder)[kFolderPathSize], char (&name)[kPatchNameSize]);
// 1 when the file system holds an entry at path, whatever it is: a file, a
// folder, or a symbolic link, even one that leads nowhere (it is not
// followed). An entry that cannot be looked at (a folder on the way that may
// not be searched) counts as there; only a path whose entry, or a folder on
// the way to it, does not exist gives 0. This, not a listing, is what decides
// whether a save would replace something.
int patchEntryExists(const char* path);

// Scans lib->currentFolder into the listing. Returns the patch count.
int patchRescan(PatchLibrary* lib);

// Moves into the sub-folder name of the current folder, or up one level, and
// rescans; 1 when the folder changed. Entering is refused (result 0, nothing
// changes) when name is not a single folder name, is not an existing folder
// (for instance a name the listing had to cut), or the path would grow past
// kFolderPathSize - 1 characters. Leaving at the top does nothing (0).
int patchEnterFolder(PatchLibrary* lib, const char* name);
int patchLeaveFolder(PatchLibrary* lib);

// Reads patches/favorites.txt, one name per line (LF or CR LF; blank lines
// skipped), into at most capacity entries. A line longer than a name
// (kPatchNameSize - 1 characters) is none: it marks nothing. Returns the
// number read; 0 when there is no file. With a tail, the names past capacity
// and the lines longer than a name go there, and it tells whether the file was
// read whole (a missing file counts as read whole: it holds nothing to lose);
// without one, reading stops at capacity.
int patchLoadFavs(char (*favorites)[kPatchNameSize], int capacity, FavoritesTail* tail = nullptr,
                  const char* root = kPatchesFolder);

// Replaces patches/favorites.txt with count names, one per line, followed by
// the tail's names when one is given. Returns 1, or 0 when it could not be
// written (the old file then stays as it was).
int patchSaveFavs(const char (*favorites)[kPatchNameSize], int count, const FavoritesTail* tail = nullptr,
                  const char* root = kPatchesFolder);

// Removes the temporary files that saves killed mid-write left in the folder
// tree (configRemoveStaleTemps): a patch file's in any folder of it, the
// favourites file's at its top. Links to folders are not followed. Returns
// how many it removed.
int patchRemoveStaleTemps();

// 1 when name is one of the favourites (bare names, folders play no part).
int patchIsFavorite(const PatchLibrary* lib, const char* name);

// Unmarks the first copy of name, or marks it when it is not a favourite and
// the list has room; an unmarked name's place is taken by the first name of
// the tail, so the list always holds the file's first names (a line longer
// than a name stays in the tail). Then writes the
// whole list and the tail, changed or not, unless the file was not read whole
// (favoritesTail.incomplete): that file is left as it is. Returns
// patchSaveFavs's result, 0 for a file left alone; the list in memory keeps
// the change either way.
int patchToggleFavorite(PatchLibrary* lib, const char* name);
