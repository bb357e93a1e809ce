// The last sound, kept across runs.
#include "patch/last_sound.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "files/atomic_file.h"
#include "files/file_reader.h"
#include "patch/patch_library.h"
#include "patch_format/patch_file.h"
#include "synth/params.h"

namespace {

constexpr const char* kConfigDir = "config";

// The first line of the name file, without its line end (LF or CR LF), cut
// to what a patch name holds; empty when there is none.
std::string readName()
{
    std::string text;
    if (!configReadFile(kLastSoundNamePath, kLastSoundNameSize + 1, &text, FileOverBound::KeepStart).ok()) return "";
    std::size_t end = text.find('\n');
    if (end == std::string::npos) end = text.size();
    text.resize(end);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.size() > kLastSoundNameSize - 1) text.resize(kLastSoundNameSize - 1);
    // A zero byte ends the name as the rest of the program reads it.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Whether the file holds a patch at all: at least one parameter's key. A
// file of anything else is damaged, and neither it nor the name beside it is
// taken.
bool holdsAPatch()
{
    std::string text;
    if (!configReadFile(kLastSoundPath, static_cast<std::size_t>(kMaxPatchFileBytes), &text).ok()) return false;
    int count = 0;
    const SoundParam* params = soundParams(&count);
    for (int i = 0; i < count; ++i) {
        if (findValue(text.c_str(), params[i].key)) return true;
    }
    return false;
}

}  // namespace

int patchSaveLastSound(const Synth* synth, const char* currentPatch)
{
    // One level: the writes report the failure, and when config/ could not
    // be made, that is why.
    std::error_code ec;
    std::filesystem::create_directory(kConfigDir, ec);
    auto tell = [&](const char* path) {
        const int error = errno == ENOENT && ec ? ec.value() : errno;
        std::fprintf(stderr, "Quavermill: the sound is not kept for the next start: cannot write %s: %s\n", path,
                     configWriteFailure(path, error).c_str());
    };
    const int sound = patchSave(synth, kLastSoundPath);
    if (!sound) tell(kLastSoundPath);
    const std::string line = std::string(currentPatch, strnlen(currentPatch, kLastSoundNameSize - 1)) + "\n";
    const int name = configWriteFileAtomically(kLastSoundNamePath, line.data(), line.size());
    if (!name && sound) tell(kLastSoundNamePath);
    return sound && name ? 1 : 0;
}

int patchLoadLastSound(Synth* synth, char (&name)[kLastSoundNameSize])
{
    if (!holdsAPatch() || patchLoad(synth, kLastSoundPath) != 1) return 0;
    const std::string read = readName();  // at most kLastSoundNameSize - 1 bytes
    std::memcpy(name, read.c_str(), read.size() + 1);
    return 1;
}
