#pragma once
// The sound being edited outlives the program: at shutdown it is written to
// config/last_sound.json, a patch file like any other, and the current
// patch's name to config/last_sound_name.txt beside it (one line; the patch
// file stays exactly what the patch writer writes, so it can be copied into
// patches/ and no name can ever be read as one of its keys). At start-up both
// are read back as the patch browser loads a patch. The name line holds the
// patch as a path relative to patches/ ("Keys/Drawbar Organ"); a file of an
// older version holds a bare name, which is a patch of the top folder.
#include "patch/patch_library.h"

struct Synth;

constexpr const char* kLastSoundPath = "config/last_sound.json";
constexpr const char* kLastSoundNamePath = "config/last_sound_name.txt";
constexpr int kLastSoundNameSize = kFolderPathSize + kPatchNameSize;  // a folder, "/" and a name

// Writes the synth's sound and the current patch's path (at most
// kLastSoundNameSize - 1 bytes of it; an empty line for none) through the safe
// writer, creating config/ when it is missing. Returns 1 when both files were
// written; a file that could not be written stays as it was, and the first
// one that failed is named on the error stream with the reason.
int patchSaveLastSound(const Synth* synth, const char* currentPatch);

// Loads config/last_sound.json into synth as the browser loads a patch (a
// merge of the members it holds, each checked) and, when it was read, puts
// the name of config/last_sound_name.txt into name (empty when that file is
// missing or empty). A missing file, one that is not a regular file, is
// larger than a patch file can be or holds no parameter's key at all (junk)
// changes nothing, name included. Returns 1 when the sound was read.
int patchLoadLastSound(Synth* synth, char (&name)[kLastSoundNameSize]);
