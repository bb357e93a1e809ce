/*
 * Gathers the bank folders' patches into one list without duplicate names, then looks a name up in
 * passes from strict to loose. Whole names and last parts compare case-sensitively and can find a
 * patch; the last pass ignores case and only collects suggestions.
 */
#include "offline/bank_patch.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "patch/patch_library.h"

namespace {

std::string lower(std::string s)
{
    // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string lastPart(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::vector<BankPatch> bankPatches(const std::vector<std::string>& folders)
{
    std::vector<BankPatch> bank;
    std::set<std::string> seen;
    for (const std::string& root : folders) {
        patchWalkBank(root.c_str(), [&](const char* folder, const char* name) {
            const std::string relative = *folder ? std::string(folder) + "/" + name : std::string(name);
            // insert reports false for a name already seen, so the earlier folder's file stays.
            if (seen.insert(relative).second) bank.push_back(BankPatch{relative, root + "/" + relative + ".json"});
            return true;
        });
    }
    return bank;
}

BankMatch bankFind(const std::vector<BankPatch>& bank, const std::string& wanted, BankPatch* found,
                   std::vector<std::string>* candidates)
{
    candidates->clear();
    for (const BankPatch& p : bank) {
        // Tried first, so "Pad" at the top level wins over "Keys/Pad" instead of being ambiguous.
        if (p.name == wanted) {
            *found = p;
            return BankMatch::Found;
        }
    }
    std::vector<const BankPatch*> byLastPart;
    for (const BankPatch& p : bank) {
        if (lastPart(p.name) == wanted) byLastPart.push_back(&p);
    }
    if (byLastPart.size() == 1) {
        *found = *byLastPart.front();
        return BankMatch::Found;
    }
    if (!byLastPart.empty()) {
        for (const BankPatch* p : byLastPart) candidates->push_back(p->name);
        return BankMatch::Ambiguous;
    }
    const std::string text = lower(wanted);
    // Even a single hit stays Unknown; an empty wanted matches every name here.
    for (const BankPatch& p : bank) {
        if (lower(p.name).find(text) != std::string::npos) candidates->push_back(p.name);
    }
    return BankMatch::Unknown;
}
