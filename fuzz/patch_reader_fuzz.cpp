// The patch reader on arbitrary bytes.
//
// Each input is loaded as a patch file with patchLoad over the default sound,
// and then:
// - every parameter the reader stored must be finite, and every enumeration
//   it range-tests within its range;
// - the sound must save to a text that, read into a fresh sound and saved
//   again, gives the very same text (saving and reading agree);
// - the loaded sound is played for a few samples, so the sanitizers watch the
//   renderer work with whatever values the file got through;
// - findValue runs directly, with the input's first line as the key and the
//   rest as the text, and with the real keys over the whole input.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "patch_format/patch_file.h"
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

void checkStoredValues(const Synth& s)
{
    const Voice& t = s.voices[0];
    for (const Oscillator& o : t.osc) {
        FUZZ_CHECK(o.waveform >= WAVE_SINE && o.waveform <= WAVE_NOISE);
        FUZZ_CHECK(o.octave >= -2 && o.octave <= 2);
        FUZZ_CHECK(std::isfinite(o.dutyCycle) && std::isfinite(o.detune) && std::isfinite(o.gain));
        for (float d : o.modDepth) FUZZ_CHECK(std::isfinite(d));
    }
    for (const Envelope* e : {&t.ampEnv, &t.modEnv}) {
        FUZZ_CHECK(std::isfinite(e->attack) && std::isfinite(e->decay));
        FUZZ_CHECK(std::isfinite(e->sustain) && std::isfinite(e->release));
    }
    for (const Lfo& l : s.lfo) {
        FUZZ_CHECK(std::isfinite(l.rate));
        FUZZ_CHECK(l.waveform >= WAVE_SINE && l.waveform <= WAVE_NOISE);
    }
    FUZZ_CHECK(t.filter.type >= FILTER_LP && t.filter.type <= FILTER_BP);
    FUZZ_CHECK(std::isfinite(t.filter.cutoff) && std::isfinite(t.filter.resonance));
    FUZZ_CHECK(std::isfinite(t.filter.modDepth) && std::isfinite(t.filter.resModDepth));
    FUZZ_CHECK(std::isfinite(s.masterVolume) && std::isfinite(s.pitchBendRange));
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
    for (const char* key : {"osc0_waveform", "filter_modDepth", "master_pitchBendRange"}) checkFindValue(input, key);
    return 0;
}
