#include "patch_format/patch_file.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "files/atomic_file.h"
#include "files/file_reader.h"
#include "synth/params.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

namespace {

// Numbers in patch files always have the decimal point, whatever locale the
// process runs in: the program never changes its locale, but a plugin host
// may set a language's, where printf and strtof would write and read a comma.
// For as long as it lives, the calling thread formats and reads numbers in
// the C locale.
class CNumbers {
public:
    CNumbers()
    {
        static const locale_t kC = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
        if (kC) previous_ = uselocale(kC);
    }
    ~CNumbers()
    {
        if (previous_) uselocale(previous_);
    }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    locale_t previous_ = nullptr;
};

// An integer member: the digits strtol takes from the start of the value (no
// digits read as 0). A value that is no finite number (nan, inf, a number
// beyond a double), as for a float member, and values beyond the range of
// int are unusable.
bool convertInt(const char* value, int* out)
{
    if (!std::isfinite(std::strtod(value, nullptr))) return false;
    errno = 0;
    const long v = std::strtol(value, nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

// A float member, as strtof reads it. Only finite values are usable: nan,
// inf and numbers too large for a float (which strtof gives as infinity)
// would reach the renderer as garbage. A number too small for a float
// becomes 0 or the nearest tiny value, which is harmless.
bool convertFloat(const char* value, float* out)
{
    const float v = std::strtof(value, nullptr);
    if (!std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Whether a member goes into the file: always, but for the optional ones
// that hold their initial value.
bool isWritten(const Synth* synth, const SoundParam& p)
{
    const ParamField& f = *p.field;
    if (!(f.flags & PARAM_OPTIONAL)) return true;
    const void* record = paramRecord(synth, *p.group);
    const float initial = paramInitial(f, p.group->instance);
    if (f.type == PARAM_FLOAT) return loadShared(*paramFloat(record, f)) != initial;
    return loadShared(*paramInt(record, f)) != static_cast<int>(initial);
}

// A float member's text: "%f", or where that does not read back as the
// same float and digits asks for it, the nine significant digits that do.
void formatFloat(float value, PatchDigits digits, char* out, std::size_t size)
{
    std::snprintf(out, size, "%f", static_cast<double>(value));
    if (digits == PatchDigits::Exact && std::strtof(out, nullptr) != value) {
        std::snprintf(out, size, "%.9g", static_cast<double>(value));
    }
}

struct WriteJob {
    const Synth* synth;
};

int writePatchFile(std::FILE* file, void* user)
{
    return patchWrite(file, static_cast<WriteJob*>(user)->synth);
}

}  // namespace

std::size_t patchNameLength(std::string_view fileName)
{
    constexpr std::string_view kEnding = ".json";
    if (fileName.size() <= kEnding.size() || !fileName.ends_with(kEnding)) return 0;
    return fileName.size() - kEnding.size();
}

const char* findValue(const char* text, const char* key)
{
    if (!text || !key) return nullptr;
    char pattern[68];
    std::snprintf(pattern, sizeof pattern, "\"%s\"", key);
    const char* p = std::strstr(text, pattern);
    if (!p) return nullptr;
    p += std::strlen(pattern);
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ':') ++p;
    return p;
}

int patchWrite(std::FILE* file, const Synth* synth, PatchDigits digits)
{
    const CNumbers numbers;
    if (!file || !synth) return 0;
    int count = 0;
    const SoundParam* params = soundParams(&count);

    // Members that are written only when they differ from the initial sound
    // and do not here leave the comma to the member before them.
    int last = -1;
    for (int k = 0; k < count; ++k) {
        if (isWritten(synth, params[k])) last = k;
    }
    bool ok = std::fputs("{\n", file) >= 0;
    for (int k = 0; k <= last; ++k) {
        const SoundParam& p = params[k];
        if (!isWritten(synth, p)) continue;
        const char* comma = k < last ? "," : "";
        const void* record = paramRecord(synth, *p.group);
        if (p.field->type == PARAM_FLOAT) {
            const float value = loadShared(*paramFloat(record, *p.field));
            char number[48];
            formatFloat(value, digits, number, sizeof number);
            ok = ok && std::fprintf(file, "  \"%s\": %s%s\n", p.key, number, comma) > 0;
        } else {
            ok = ok && std::fprintf(file, "  \"%s\": %d%s\n", p.key, loadShared(*paramInt(record, *p.field)), comma) > 0;
        }
    }
    ok = ok && std::fputs("}\n", file) >= 0;
    return ok ? 1 : 0;
}

void patchApply(Synth* synth, const char* text)
{
    const CNumbers numbers;
    if (!synth || !text) return;
    int count = 0;
    const SoundParam* params = soundParams(&count);
    for (int k = 0; k < count; ++k) {
        const SoundParam& p = params[k];
        const ParamField& f = *p.field;
        void* record = paramRecord(synth, *p.group);
        const char* value = findValue(text, p.key);
        if (!value) {
            // A member that only some files carry stands for its initial
            // value where it is missing.
            if (f.flags & PARAM_OPTIONAL) paramStoreInitial(record, *p.group, f);
            continue;
        }
        if (f.type == PARAM_FLOAT) {
            float v;
            if (convertFloat(value, &v)) patchStoreValue(synth, p, v);
        } else {
            int v;
            if (convertInt(value, &v)) patchStoreValue(synth, p, v);
        }
    }
}

std::string patchText(const Synth* synth, PatchDigits digits)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&buffer, &size);
    if (!file) return {};
    const int written = patchWrite(file, synth, digits);
    const bool closed = std::fclose(file) == 0;
    std::string text = written && closed && buffer ? std::string(buffer, size) : std::string();
    std::free(buffer);
    return text;
}

int patchStoreValue(Synth* synth, const SoundParam& p, double value)
{
    if (!synth || !std::isfinite(value)) return 0;
    const ParamField& f = *p.field;
    void* record = paramRecord(synth, *p.group);
    if (f.type == PARAM_FLOAT) {
        const float v = static_cast<float>(value);
        if (!std::isfinite(v)) return 0;  // beyond what a float holds
        storeShared(*paramFloat(record, f), paramHold(f, v));
        return 1;
    }
    if (value < INT_MIN || value > INT_MAX) return 0;
    const int v = static_cast<int>(value);
    if ((f.flags & PARAM_FILE_RANGED) && (v < static_cast<int>(f.min) || v > static_cast<int>(f.max))) return 0;
    storeShared(*paramInt(record, f), v);
    return 1;
}

std::string patchSaveFailure(const char* path, int error) { return configWriteFailure(path, error); }

int patchSave(const Synth* synth, const char* path)
{
    if (!synth || !path) {
        errno = EINVAL;
        return 0;
    }
    // One level: a missing sub-folder fails at the write. When patches/
    // could not be made, that is why a save into it fails.
    std::error_code ec;
    std::filesystem::create_directory("patches", ec);
    WriteJob job{synth};
    if (configWriteFileAtomicallyWith(path, writePatchFile, &job)) return 1;
    if (errno == ENOENT && ec && std::strncmp(path, "patches/", 8) == 0) errno = ec.value();
    return 0;
}

int patchLoad(Synth* synth, const char* path)
{
    if (!synth || !path) return 0;
    // Regular files only (a pipe or a device named like a patch could block
    // the open or never end), refused unread when larger than the bound.
    std::string text;
    if (!configReadFile(path, static_cast<std::size_t>(kMaxPatchFileBytes), &text).ok()) return 0;

    patchApply(synth, text.c_str());
    // Phases, hold phases and filter memory are the renderer's to write.
    synthResetLoadedState(synth);
    return 1;
}
