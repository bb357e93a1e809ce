#pragma once
// Patch files: the sound parameters of the template voice, the LFOs and the
// master section as a flat JSON object of 48 numeric members in 50 lines,
// always written in one fixed order and read back by searching for each key.
//
// Reading is a merge: a member that is missing, or whose value is unusable,
// leaves its parameter as it was. A value is read as strtol (integer
// members) or strtof reads it, text without a number as 0; one that is no
// finite number (nan, inf) is unusable, whatever the member.
#include <cstdio>
#include <string>
#include <string_view>

struct SoundParam;
struct Synth;

// Files larger than this are not patches (a real one is about 1.5 kB) and
// are refused without being read.
constexpr long kMaxPatchFileBytes = 1024L * 1024L;

// Writes the current patch to path, replacing an existing file only when the
// whole text was written and the file closed. Creates the folder "patches"
// in the working directory first (one level; sub-folders must exist).
// Returns 1, or 0 when the file could not be written (errno then tells why);
// the old file then stays as it was.
int patchSave(const Synth* synth, const char* path);
// Why patchSave(path) failed with error (its errno), for people: "not a
// regular file" where a pipe or a device stands at path, else the system's
// text.
std::string patchSaveFailure(const char* path, int error);

// Applies the patch file at path to synth and restarts the LFOs and the
// template voice's filter memory. Returns 1 when the file was read, whatever
// it holds; 0 when it cannot be opened or read, is not a regular file or is
// larger than kMaxPatchFileBytes, and then nothing changes.
int patchLoad(Synth* synth, const char* path);

// How a float member is printed. Patch files carry six decimals ("%f"),
// which some floats do not survive (an envelope time of 0.0012345 s reads
// back as 0.001235). Exact prints those few with as many digits as bring
// back the very float, and every other as a patch file does: a sound that a
// patch file holds exactly gives the same text either way.
enum class PatchDigits {
    File,
    Exact,
};

// The two halves of the above, without the file system.
// patchWrite prints the 50 lines to file; returns 1 when every print
// succeeded. patchApply merges the members found in the zero-terminated text
// into synth (the running-state restart is patchLoad's).
int patchWrite(std::FILE* file, const Synth* synth, PatchDigits digits = PatchDigits::File);
void patchApply(Synth* synth, const char* text);
// The text patchWrite prints, in memory; empty when it could not be made.
std::string patchText(const Synth* synth, PatchDigits digits = PatchDigits::File);

// Stores one value of a parameter as the patch reader stores the value of
// its key: a float held to what the engine plays (paramHold); an integer as
// it is, but for the file-ranged ones (waveforms, octave, filter type), which
// take only values within their range. A value that is not finite, or that
// no float or int holds, is unusable. Returns 1 when stored; 0 leaves the
// field as it was. Integer fields take whole numbers: the caller rounds.
int patchStoreValue(Synth* synth, const SoundParam& p, double value);

// Where the value of key begins in text: just after the first occurrence of
// the key in double quotes, past any spaces, tabs, line ends and colons.
// Null when the quoted key does not occur (or either argument is null).
const char* findValue(const char* text, const char* key);

// A patch file's name is its patch's name, at least one character, followed
// by ".json" (lower case, byte for byte). The length of the patch name that a
// file name holds, or 0 when it names no patch file.
std::size_t patchNameLength(std::string_view fileName);
