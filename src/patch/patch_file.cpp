#include "patch/patch_file.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "config/atomic_file.h"
#include "config/file_reader.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

namespace {

constexpr int kMemberCount = 48;
constexpr int kKeySize = 64;

// One member of the file: its key, the field it stores and, for the
// enumerations that select code paths, the values that may be stored.
struct Member {
    char key[kKeySize];
    int* intField;      // "%d" members
    float* floatField;  // "%f" members
    bool ranged;
    int min;
    int max;
};

class MemberList {
public:
    int count = 0;
    Member members[kMemberCount];

    void addInt(int* field, const char* format, int n = 0, int i = 0) { add(format, n, i, field, nullptr); }
    void addRanged(int* field, int min, int max, const char* format, int n = 0)
    {
        Member& m = add(format, n, 0, field, nullptr);
        m.ranged = true;
        m.min = min;
        m.max = max;
    }
    void addFloat(float* field, const char* format, int n = 0, int i = 0) { add(format, n, i, nullptr, field); }

private:
    Member& add(const char* format, int n, int i, int* intField, float* floatField)
    {
        Member& m = members[count++];
        std::snprintf(m.key, sizeof m.key, format, n, i);
        m.intField = intField;
        m.floatField = floatField;
        m.ranged = false;
        m.min = 0;
        m.max = 0;
        return m;
    }
};

// The members in file order. Saving only reads through the pointers.
void listMembers(Synth* synth, MemberList* list)
{
    Voice& t = synth->voices[0];
    for (int n = 0; n < kOscillatorsPerVoice; ++n) {
        Oscillator& o = t.osc[n];
        list->addRanged(&o.waveform, WAVE_SINE, WAVE_NOISE, "osc%d_waveform", n);
        list->addFloat(&o.dutyCycle, "osc%d_dutyCycle", n);
        list->addFloat(&o.detune, "osc%d_detune", n);
        list->addFloat(&o.gain, "osc%d_gain", n);
        list->addInt(&o.active, "osc%d_active", n);
        list->addRanged(&o.octave, -2, 2, "osc%d_octave", n);
        for (int i = 0; i < kModSlots; ++i) list->addInt(&o.modRouting[i], "osc%d_modRouting%d", n, i);
        for (int i = 0; i < kModSlots; ++i) list->addFloat(&o.modDepth[i], "osc%d_modDepth%d", n, i);
    }
    list->addFloat(&t.ampEnv.attack, "ampEnv_attack");
    list->addFloat(&t.ampEnv.decay, "ampEnv_decay");
    list->addFloat(&t.ampEnv.sustain, "ampEnv_sustain");
    list->addFloat(&t.ampEnv.release, "ampEnv_release");
    list->addFloat(&t.modEnv.attack, "modEnv_attack");
    list->addFloat(&t.modEnv.decay, "modEnv_decay");
    list->addFloat(&t.modEnv.sustain, "modEnv_sustain");
    list->addFloat(&t.modEnv.release, "modEnv_release");
    for (int n = 0; n < kLfoCount; ++n) {
        Lfo& l = synth->lfo[n];
        list->addFloat(&l.rate, "lfo%d_rate", n);
        list->addRanged(&l.waveform, WAVE_SINE, WAVE_NOISE, "lfo%d_waveform", n);
        list->addInt(&l.active, "lfo%d_active", n);
    }
    Filter& f = t.filter;
    list->addFloat(&f.cutoff, "filter_cutoff");
    list->addFloat(&f.resonance, "filter_resonance");
    list->addRanged(&f.type, FILTER_LP, FILTER_BP, "filter_type");
    list->addInt(&f.active, "filter_active");
    list->addInt(&f.modRouting, "filter_modRouting");
    list->addFloat(&f.modDepth, "filter_modDepth");
    list->addInt(&f.resModRouting, "filter_resModRouting");
    list->addFloat(&f.resModDepth, "filter_resModDepth");
    list->addFloat(&synth->masterVolume, "master_volume");
    list->addFloat(&synth->pitchBendRange, "master_pitchBendRange");
}

// An integer member: the digits strtol takes from the start of the value (no
// digits read as 0). Values beyond the range of int are unusable.
bool convertInt(const char* value, int* out)
{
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

struct WriteJob {
    const Synth* synth;
};

int writePatchFile(std::FILE* file, void* user)
{
    return patchWrite(file, static_cast<WriteJob*>(user)->synth);
}

}  // namespace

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

int patchWrite(std::FILE* file, const Synth* synth)
{
    if (!file || !synth) return 0;
    MemberList list;
    listMembers(const_cast<Synth*>(synth), &list);

    bool ok = std::fputs("{\n", file) >= 0;
    for (int k = 0; k < list.count; ++k) {
        const Member& m = list.members[k];
        const char* comma = k + 1 < list.count ? "," : "";
        if (m.intField) {
            ok = ok && std::fprintf(file, "  \"%s\": %d%s\n", m.key, loadShared(*m.intField), comma) > 0;
        } else {
            const double value = loadShared(*m.floatField);
            ok = ok && std::fprintf(file, "  \"%s\": %f%s\n", m.key, value, comma) > 0;
        }
    }
    ok = ok && std::fputs("}\n", file) >= 0;
    return ok ? 1 : 0;
}

void patchApply(Synth* synth, const char* text)
{
    if (!synth || !text) return;
    MemberList list;
    listMembers(synth, &list);
    for (int k = 0; k < list.count; ++k) {
        const Member& m = list.members[k];
        const char* value = findValue(text, m.key);
        if (!value) continue;
        if (m.intField) {
            int v;
            if (!convertInt(value, &v)) continue;
            if (m.ranged && (v < m.min || v > m.max)) continue;
            storeShared(*m.intField, v);
        } else {
            float v;
            if (!convertFloat(value, &v)) continue;
            storeShared(*m.floatField, v);
        }
    }
}

int patchSave(const Synth* synth, const char* path)
{
    if (!synth || !path) return 0;
    // One level, result ignored: a missing sub-folder fails at the write.
    std::error_code ec;
    std::filesystem::create_directory("patches", ec);
    WriteJob job{synth};
    return configWriteFileAtomicallyWith(path, writePatchFile, &job);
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
