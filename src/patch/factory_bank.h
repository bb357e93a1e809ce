#pragma once
// The factory bank copied into a patches folder: every patch file of the
// bank's folder tree goes to the same place in the patches tree, but only
// where no entry of that name exists. A sound the user has changed is never
// overwritten, whichever bank is copied later, and a factory patch the user
// deleted comes back with the next copy. The bank itself is only read.
//
// What counts as a patch and as a folder is what the patch library lists
// (patch_library.h): a file named "<name>.json", a folder of any depth, and
// nothing whose name begins with ".". Folders of the bank that are symbolic
// links are not followed. A missing level of the patches tree is created; a
// level that is something other than a folder there keeps the bank's files
// below it out. Every file is read through the bounded reader and written
// through the safe writer's new-file write, so a file that appears under the
// name meanwhile (another instance, a save) stays as it is.

// What one copy did, file by file.
struct FactoryBankCopy {
    int copied = 0;   // written where nothing had the name
    int present = 0;  // left alone: something has the name already
    int failed = 0;   // not copied: unreadable in the bank, or not writable here
};

// Copies the bank folder's patches into the patches folder. Either path may
// be relative to the working directory. A missing or unreadable bank copies
// nothing.
FactoryBankCopy patchCopyFactoryBank(const char* bankFolder, const char* patchesFolder);
