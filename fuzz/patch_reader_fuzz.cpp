// The patch reader on arbitrary bytes.
//
// Each input is loaded as a patch file with patchLoad over the default sound,
// and then:
// - every parameter of the tables holds what the reader guarantees (see
//   checkStoredValues);
// - the sound must save to a text that, read into a fresh sound and saved
//   again, gives the very same text (saving and reading agree);
// - the loaded sound is played for a few samples, so the sanitizers watch the
//   renderer work with whatever values the file got through;
// - findValue runs directly, with the input's first line as the key and the
//   rest as the text, and with every patch-file key over the whole input.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "patch_format/patch_file.h"
#include "synth/params.h"
#include "synth/synth.h"

namespace {

constexpr const char* kInputPath = "patches/fuzz.json";

// Zero-filled like the program's own synthesizer; set up afresh per input so
// that every input replays the same way.
Synth gSound;
Synth gReread;

void resetSound(Synth* s)
{
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    synthInit(s, 48000.0f);
}

[[noreturn]] void fuzzFailParam(const char* what, const char* key)
{
    char message[160];
    std::snprintf(message, sizeof message, "%s %s", key, what);
    fuzzFail(message);
}

// What the reader guarantees for every parameter, whatever the bytes: a
// float is finite and either within its panel range or held to the range the
// engine plays (paramHold); an int flagged PARAM_FILE_RANGED lies within its
// range. Other ints (switches, modulation sources) are stored as the file
// gives them, and the renderer must take any of them.
void checkStoredValues(const Synth& s)
{
    int count = 0;
    const SoundParam* params = soundParams(&count);
    for (int k = 0; k < count; ++k) {
        const SoundParam& p = params[k];
        const ParamField& f = *p.field;
        const void* record = paramRecord(&s, *p.group);
        if (f.type == PARAM_FLOAT) {
            const float v = *paramFloat(record, f);
            if (!std::isfinite(v)) fuzzFailParam("is not finite", p.key);
            if (!((v >= f.min && v <= f.max) || (v >= f.lowest && v <= f.highest))) {
                fuzzFailParam("lies outside both its panel range and the range the engine plays", p.key);
            }
        } else if (f.flags & PARAM_FILE_RANGED) {
            const int v = *paramInt(record, f);
            if (v < static_cast<int>(f.min) || v > static_cast<int>(f.max)) fuzzFailParam("is out of range", p.key);
        }
    }
}

std::string savedText(const Synth& s)
{
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* stream = open_memstream(&buffer, &length);
    if (!stream) fuzzFail("open_memstream");
    FUZZ_CHECK(patchWrite(stream, &s) == 1);
    std::fclose(stream);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

bool isSkipped(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':'; }

// findValue against what it promises: null exactly when the quoted key does
// not occur, else a position inside the text, after the first quoted key,
// on a character that is not skipped.
void checkFindValue(const std::string& text, const std::string& key)
{
    const char* found = findValue(text.c_str(), key.c_str());
    const std::string k(key.c_str());  // the key ends at its first zero byte
    const std::string t(text.c_str());
    if (k.size() > 65) return;  // longer keys are cut; not a case for this check
    const std::size_t at = t.find("\"" + k + "\"");
    if (at == std::string::npos) {
        FUZZ_CHECK(found == nullptr);
        return;
    }
    FUZZ_CHECK(found != nullptr);
    const std::size_t offset = static_cast<std::size_t>(found - text.c_str());
    FUZZ_CHECK(offset >= at + k.size() + 2 && offset <= t.size());
    for (std::size_t i = at + k.size() + 2; i < offset; ++i) FUZZ_CHECK(isSkipped(t[i]));
    FUZZ_CHECK(!isSkipped(*found));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(kMaxPatchFileBytes)) return -1;  // refused by design, not worth a run

    resetSound(&gSound);
    fuzzWriteFile(kInputPath, data, size);
    FUZZ_CHECK(patchLoad(&gSound, kInputPath) == 1);
    checkStoredValues(gSound);

    const std::string text = savedText(gSound);
    resetSound(&gReread);
    patchApply(&gReread, text.c_str());
    if (savedText(gReread) != text) fuzzFail("a saved patch does not read back to the same text");

    // Play it: the queued restart first, then a note on every voice.
    synthSyncVoices(&gSound);
    for (int n = 0; n < kVoiceCount; ++n) synthNoteOn(&gSound, 40 + 11 * n);
    std::int16_t out[64];
    synthFillBuffer(&gSound, out, 64);

    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    if (lineEnd != std::string::npos) checkFindValue(input.substr(lineEnd + 1), input.substr(0, lineEnd));
    int count = 0;
    const SoundParam* params = soundParams(&count);
    for (int k = 0; k < count; ++k) checkFindValue(input, params[k].key);
    return 0;
}
