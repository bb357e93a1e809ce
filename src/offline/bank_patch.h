#pragma once
// The patch bank as quavermill-render finds a patch in it by name: the
// patches of one or more bank folders (the working patches/ folder first,
// then an installed copy's factory bank), each patch named by its path
// relative to its bank folder without ".json" ("Keys/Drawbar Organ").
#include <string>
#include <vector>

struct BankPatch {
    std::string name;  // "Keys/Drawbar Organ"
    std::string file;  // the patch file's path
};

// Every patch of the folders, in the order the browser lists them depth
// first (patchWalkBank), each folder after the one before; a name an
// earlier folder holds already is left out of the later ones (the working
// copy of a factory patch stands for it).
std::vector<BankPatch> bankPatches(const std::vector<std::string>& folders);

enum class BankMatch { Found, Unknown, Ambiguous };

// The patch `wanted` names: its whole name ("Keys/Drawbar Organ"), or its
// last part alone ("Drawbar Organ") when only one patch has it. Ambiguous
// and unknown names leave the names that could be meant in candidates: the
// patches with that last part, or those whose name holds the text (in any
// case).
BankMatch bankFind(const std::vector<BankPatch>& bank, const std::string& wanted, BankPatch* found,
                   std::vector<std::string>* candidates);
