// The patch file: the writer's exact text, the reader's key search and
// conversions, the merge over the current sound, the restart of the LFOs and
// filter memory, and saves that fail without harming the old file.
#include <gtest/gtest.h>

#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "patch_format/patch_file.h"
#include "patch_test_util.h"
#include "synth/params.h"
#include "synth/synth.h"

namespace {

using namespace patchtest;

std::unique_ptr<Synth> defaultSynth()
{
    std::unique_ptr<Synth> s(new Synth{});
    synthInit(s.get(), 48000.0f);
    return s;
}

// Every one of the 48 members away from its default, with values that six
// decimals hold exactly.
void setEveryField(Synth* s)
{
    Voice& t = s->voices[0];
    Oscillator& a = t.osc[0];
    a.waveform = WAVE_PULSE;
    a.dutyCycle = 0.25f;
    a.detune = -12.5f;
    a.gain = 1.5f;
    a.active = 0;
    a.octave = -2;
    a.modRouting[0] = MOD_E0;
    a.modRouting[1] = MOD_E1;
    a.modRouting[2] = MOD_L0;
    a.modDepth[0] = 0.125f;
    a.modDepth[1] = -600.0f;
    a.modDepth[2] = 2.5f;
    Oscillator& b = t.osc[1];
    b.waveform = WAVE_NOISE;
    b.dutyCycle = 0.75f;
    b.detune = 37.25f;
    b.gain = 3.25f;
    b.active = 1;
    b.octave = 2;
    b.modRouting[0] = MOD_L1;
    b.modRouting[1] = MOD_L0;
    b.modRouting[2] = MOD_E0;
    b.modDepth[0] = -0.375f;
    b.modDepth[1] = 1200.0f;
    b.modDepth[2] = -3.75f;
    t.ampEnv.attack = 0.0625f;
    t.ampEnv.decay = 1.5f;
    t.ampEnv.sustain = 0.25f;
    t.ampEnv.release = 1.75f;
    t.modEnv.attack = 0.5f;
    t.modEnv.decay = 0.015625f;
    t.modEnv.sustain = 0.875f;
    t.modEnv.release = 2.0f;
    s->lfo[0].rate = 5.5f;
    s->lfo[0].waveform = WAVE_PULSE;
    s->lfo[0].active = 1;
    s->lfo[1].rate = 0.03125f;
    s->lfo[1].waveform = WAVE_NOISE;
    s->lfo[1].active = 1;
    t.filter.cutoff = 1234.5f;
    t.filter.resonance = 0.875f;
    t.filter.type = FILTER_BP;
    t.filter.active = 1;
    t.filter.modRouting = MOD_L0;
    t.filter.modDepth = -4500.25f;
    t.filter.resModRouting = MOD_E1;
    t.filter.resModDepth = 0.5f;
    s->masterVolume = 0.375f;
    s->pitchBendRange = 12.0f;
}

// Everything of the two synthesizers but their event queues, byte for byte:
// every parameter and every piece of running state.
::testing::AssertionResult sameSynth(const Synth& expected, const Synth& actual)
{
    if (std::memcmp(&expected, &actual, offsetof(Synth, events)) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected sound:\n" << patchText(&expected) << "actual sound:\n"
                                         << patchText(&actual);
}

// The events waiting for the renderer.
std::vector<NoteEvent> takeEvents(Synth* s)
{
    std::vector<NoteEvent> events;
    NoteEvent ev;
    while (noteEventPop(&s->events, &ev)) events.push_back(ev);
    return events;
}

std::string reversedLines(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string out;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) out += *it + "\n";
    return out;
}

const char* const kDefaultPatchText =
    "{\n"
    "  \"osc0_waveform\": 1,\n"
    "  \"osc0_dutyCycle\": 0.500000,\n"
    "  \"osc0_detune\": 0.000000,\n"
    "  \"osc0_gain\": 4.000000,\n"
    "  \"osc0_active\": 1,\n"
    "  \"osc0_octave\": 0,\n"
    "  \"osc0_modRouting0\": 0,\n"
    "  \"osc0_modRouting1\": 0,\n"
    "  \"osc0_modRouting2\": 0,\n"
    "  \"osc0_modDepth0\": 0.000000,\n"
    "  \"osc0_modDepth1\": 0.000000,\n"
    "  \"osc0_modDepth2\": 0.000000,\n"
    "  \"osc1_waveform\": 1,\n"
    "  \"osc1_dutyCycle\": 0.500000,\n"
    "  \"osc1_detune\": 0.000000,\n"
    "  \"osc1_gain\": 0.000000,\n"
    "  \"osc1_active\": 0,\n"
    "  \"osc1_octave\": 0,\n"
    "  \"osc1_modRouting0\": 0,\n"
    "  \"osc1_modRouting1\": 0,\n"
    "  \"osc1_modRouting2\": 0,\n"
    "  \"osc1_modDepth0\": 0.000000,\n"
    "  \"osc1_modDepth1\": 0.000000,\n"
    "  \"osc1_modDepth2\": 0.000000,\n"
    "  \"ampEnv_attack\": 0.005000,\n"
    "  \"ampEnv_decay\": 0.100000,\n"
    "  \"ampEnv_sustain\": 0.700000,\n"
    "  \"ampEnv_release\": 0.500000,\n"
    "  \"modEnv_attack\": 0.005000,\n"
    "  \"modEnv_decay\": 0.500000,\n"
    "  \"modEnv_sustain\": 0.000000,\n"
    "  \"modEnv_release\": 0.100000,\n"
    "  \"lfo0_rate\": 1.000000,\n"
    "  \"lfo0_waveform\": 0,\n"
    "  \"lfo0_active\": 0,\n"
    "  \"lfo1_rate\": 1.000000,\n"
    "  \"lfo1_waveform\": 0,\n"
    "  \"lfo1_active\": 0,\n"
    "  \"filter_cutoff\": 8000.000000,\n"
    "  \"filter_resonance\": 0.000000,\n"
    "  \"filter_type\": 0,\n"
    "  \"filter_active\": 0,\n"
    "  \"filter_modRouting\": 0,\n"
    "  \"filter_modDepth\": 0.000000,\n"
    "  \"filter_resModRouting\": 0,\n"
    "  \"filter_resModDepth\": 0.000000,\n"
    "  \"master_volume\": 0.800000,\n"
    "  \"master_pitchBendRange\": 2.000000\n"
    "}\n";

class PatchFile : public InTempDir {};

TEST_F(PatchFile, DefaultSoundSavesToTheFiftyLinesAndLoadsBack)
{
    auto s = defaultSynth();
    ASSERT_EQ(patchSave(s.get(), "patches/Init.json"), 1);
    EXPECT_EQ(readFile("patches/Init.json"), kDefaultPatchText);
    EXPECT_EQ(filesIn("patches"), std::set<std::string>{"Init.json"}) << "a temporary file was left behind";

    // Loaded over a sound that differs everywhere, it gives the defaults back.
    auto other = defaultSynth();
    setEveryField(other.get());
    ASSERT_EQ(patchLoad(other.get(), "patches/Init.json"), 1);
    EXPECT_TRUE(sameSynth(*s, *other));
}

TEST_F(PatchFile, EveryFieldSurvivesARoundTrip)
{
    auto edited = defaultSynth();
    setEveryField(edited.get());
    ASSERT_EQ(patchSave(edited.get(), "patches/Full.json"), 1);
    const std::string text = readFile("patches/Full.json");

    auto loaded = defaultSynth();
    ASSERT_EQ(patchLoad(loaded.get(), "patches/Full.json"), 1);
    EXPECT_TRUE(sameSynth(*edited, *loaded));

    // Saving the loaded sound over the file changes nothing in it.
    ASSERT_EQ(patchSave(loaded.get(), "patches/Full.json"), 1);
    EXPECT_EQ(readFile("patches/Full.json"), text);
}

TEST_F(PatchFile, ReaderMergesWhatItFindsAndSkipsWhatItCannotUse)
{
    auto full = defaultSynth();
    setEveryField(full.get());
    const std::string fullText = patchText(full.get());
    const auto everyField = [](Synth* s) { setEveryField(s); };

    struct Case {
        const char* what;
        std::string content;
        std::function<void(Synth*)> expect;  // applied to the default sound
    };
    const Case cases[] = {
        {"one member only", "{\n  \"osc0_gain\": 2\n}\n", [](Synth* s) { s->voices[0].osc[0].gain = 2.0f; }},
        {"empty file", "", [](Synth*) {}},
        {"LF", fullText, everyField},
        {"CR LF", replaceAll(fullText, "\n", "\r\n"), everyField},
        {"reverse order", reversedLines(fullText), everyField},
        {"one line", replaceAll(fullText, "\n", " "), everyField},
        {"tab instead of the space", replaceAll(fullText, ": ", ":\t"), everyField},
        {"no colon", "\"osc0_gain\" 2", [](Synth* s) { s->voices[0].osc[0].gain = 2.0f; }},
        {"duplicate key: the first wins", "\"osc0_gain\": 3,\n\"osc0_gain\": 1\n",
         [](Synth* s) { s->voices[0].osc[0].gain = 3.0f; }},
        {"key inside a longer key does not match",
         "\"filter_resModDepth\": 0.25, \"osc0_modDepth00\": 5, \"xosc0_gain\": 1",
         [](Synth* s) { s->voices[0].filter.resModDepth = 0.25f; }},
        {"out-of-range enumerations are skipped, the ends of the ranges stored",
         "\"osc0_waveform\": 6, \"osc1_waveform\": 0, \"lfo0_waveform\": -1, \"lfo1_waveform\": 5,"
         " \"osc0_octave\": 3, \"osc1_octave\": -2, \"filter_type\": 5",
         [](Synth* s) {
             s->voices[0].osc[1].waveform = WAVE_SINE;
             s->lfo[1].waveform = WAVE_NOISE;
             s->voices[0].osc[1].octave = -2;
         }},
        {"filter type 2 and octave -3", "\"filter_type\": 2, \"osc0_octave\": -3, \"osc1_octave\": 2",
         [](Synth* s) {
             s->voices[0].filter.type = FILTER_BP;
             s->voices[0].osc[1].octave = 2;
         }},
        {"routing 9 is kept", "\"filter_modRouting\": 9", [](Synth* s) { s->voices[0].filter.modRouting = 9; }},
        {"quoted value reads as 0", "\"osc1_waveform\": \"3\"",
         [](Synth* s) { s->voices[0].osc[1].waveform = WAVE_SINE; }},
        {"true reads as 0", "\"osc0_active\": true", [](Synth* s) { s->voices[0].osc[0].active = 0; }},
        {"an integer stops at the point", "\"osc1_waveform\": 2.7",
         [](Synth* s) { s->voices[0].osc[1].waveform = WAVE_SAW; }},
        {"key at the very end reads as 0", "\"osc0_gain\": ", [](Synth* s) { s->voices[0].osc[0].gain = 0.0f; }},
        {"0.0000004", "\"osc0_detune\": 0.0000004", [](Synth* s) { s->voices[0].osc[0].detune = 4e-7f; }},
        {"non-finite values are missing",
         "\"osc0_gain\": nan, \"osc0_detune\": inf, \"osc1_detune\": -inf, \"filter_cutoff\": 1e999,"
         " \"filter_modDepth\": -1e999, \"master_volume\": NAN, \"lfo0_rate\": infinity,"
         " \"ampEnv_attack\": 1e39, \"osc0_dutyCycle\": -nan(0x1), \"osc1_gain\": 2",
         [](Synth* s) { s->voices[0].osc[1].gain = 2.0f; }},
        {"non-finite values in whole-number members are missing too",
         "\"osc0_active\": nan, \"osc0_waveform\": inf, \"osc1_waveform\": -Infinity, \"filter_active\": 1e999,"
         " \"lfo0_active\": NAN, \"osc1_octave\": -nan(0x1)",
         [](Synth*) {}},
        {"beyond the panel ranges, held to what the engine plays",
         "\"master_pitchBendRange\": 1e38, \"ampEnv_decay\": 1e-50, \"ampEnv_sustain\": 1e30,"
         " \"osc0_detune\": 1e30, \"osc1_detune\": -150, \"modEnv_release\": 3600, \"lfo0_rate\": -2,"
         " \"filter_cutoff\": 30000, \"master_volume\": 1.5, \"osc1_modDepth1\": -20000",
         [](Synth* s) {
             s->pitchBendRange = 48.0f;
             s->voices[0].ampEnv.decay = 0.0f;  // 1e-50 is 0 as a float, and 0 plays
             s->voices[0].ampEnv.sustain = 1.0f;
             s->voices[0].osc[0].detune = 2400.0f;
             s->voices[0].osc[1].detune = -150.0f;  // beyond the knob, but a pitch the engine plays
             s->voices[0].modEnv.release = 60.0f;
             s->lfo[0].rate = 0.0f;
             s->voices[0].filter.cutoff = 24000.0f;
             s->masterVolume = 1.0f;
             s->voices[0].osc[1].modDepth[1] = -9600.0f;
         }},
        {"band-limiting, sync and ring: non-finite values are missing",
         "\"osc0_bandLimited\": nan, \"osc1_bandLimited\": inf, \"master_oscSync\": -inf,"
         " \"master_ringModulation\": NAN",
         [](Synth*) {}},
        {"band-limiting, sync and ring beyond their ranges",
         "\"osc1_bandLimited\": 1, \"master_oscSync\": 1, \"master_ringModulation\": 1e30",
         [](Synth* s) {
             s->voices[0].osc[1].bandLimited = 1;
             s->oscSync = 1;
             s->ringModulation = 1.0f;
         }},
        {"ring modulation below its range", "\"master_ringModulation\": -1e30, \"osc0_bandLimited\": 0",
         [](Synth* s) { s->ringModulation = 0.0f; }},
        {"integers beyond int are missing",
         "\"osc0_active\": 99999999999, \"filter_modRouting\": -2147483649,"
         " \"osc1_active\": 2147483647, \"filter_resModRouting\": -2147483648",
         [](Synth* s) {
             s->voices[0].osc[1].active = INT_MAX;
             s->voices[0].filter.resModRouting = INT_MIN;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putFile("patches/case.json", c.content);
        auto expected = defaultSynth();
        c.expect(expected.get());
        auto loaded = defaultSynth();
        ASSERT_EQ(patchLoad(loaded.get(), "patches/case.json"), 1);
        EXPECT_TRUE(sameSynth(*expected, *loaded));
    }
}

TEST_F(PatchFile, RefusedFilesChangeNothing)
{
    putFile("patches/big.json", "\"osc0_gain\": 2," + std::string(static_cast<std::size_t>(kMaxPatchFileBytes), ' '));
    fs::create_directories("patches/folder.json");
    putFile("patches/huge.json", "\"osc0_gain\": 2,");
    fs::resize_file("patches/huge.json", 200u * 1024u * 1024u);  // sparse: takes no disk space

    for (const char* path : {"patches/missing.json", "patches/big.json", "patches/huge.json", "patches/folder.json",
                             "missing/x.json"}) {
        SCOPED_TRACE(path);
        auto s = defaultSynth();
        setEveryField(s.get());
        auto before = defaultSynth();
        setEveryField(before.get());
        EXPECT_EQ(patchLoad(s.get(), path), 0);
        EXPECT_TRUE(sameSynth(*before, *s));
        EXPECT_TRUE(takeEvents(s.get()).empty()) << "a refused load restarted the LFOs";
    }

    // A file of exactly the bound is still read.
    fs::resize_file("patches/big.json", static_cast<std::uintmax_t>(kMaxPatchFileBytes));
    auto s = defaultSynth();
    EXPECT_EQ(patchLoad(s.get(), "patches/big.json"), 1);
    EXPECT_EQ(s->voices[0].osc[0].gain, 2.0f);
}

TEST_F(PatchFile, APipeNamedLikeAPatchIsRefusedWithoutWaiting)
{
    fs::create_directories("patches");
    ASSERT_EQ(mkfifo("patches/pipe.json", 0644), 0);
    // Opening a pipe for reading waits for a writer: the child would hang
    // until the alarm ends it.
    const int result = inChildWithFileLimit(RLIM_INFINITY, [] {
        alarm(5);
        auto s = defaultSynth();
        return patchLoad(s.get(), "patches/pipe.json") + 10;
    });
    EXPECT_EQ(result, 10);
}

TEST_F(PatchFile, OutOfRangeRoutingIsWrittenBackAndTinyValuesSaveAsZero)
{
    auto s = defaultSynth();
    putFile("patches/r.json", "\"filter_modRouting\": 9");
    ASSERT_EQ(patchLoad(s.get(), "patches/r.json"), 1);
    s->voices[0].osc[0].detune = 4e-7f;
    s->voices[0].osc[1].detune = -4e-7f;
    ASSERT_EQ(patchSave(s.get(), "patches/r.json"), 1);
    const std::string text = readFile("patches/r.json");
    EXPECT_NE(text.find("  \"filter_modRouting\": 9,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  \"osc0_detune\": 0.000000,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  \"osc1_detune\": -0.000000,\n"), std::string::npos) << text;

    auto again = defaultSynth();
    ASSERT_EQ(patchLoad(again.get(), "patches/r.json"), 1);
    EXPECT_EQ(again->voices[0].filter.modRouting, 9);
    EXPECT_EQ(again->voices[0].osc[0].detune, 0.0f);
}

TEST_F(PatchFile, FindValueSkipsSeparatorsAfterTheQuotedKey)
{
    const char* text = "{\"a\" :\t\r\n: 12, \"b\":\"x\", \"c\":";
    ASSERT_NE(findValue(text, "a"), nullptr);
    EXPECT_STREQ(findValue(text, "a"), "12, \"b\":\"x\", \"c\":");
    EXPECT_STREQ(findValue(text, "b"), "\"x\", \"c\":");
    EXPECT_STREQ(findValue(text, "c"), "");
    EXPECT_EQ(findValue(text, "d"), nullptr);
    EXPECT_EQ(findValue(text, "12"), nullptr);  // text outside quotes is no key
    EXPECT_EQ(findValue(nullptr, "a"), nullptr);
    EXPECT_EQ(findValue(text, nullptr), nullptr);
}

// A load asks the renderer to restart both LFOs and clear the template
// voice's filter memory; the envelopes, the oscillator phases and the held
// LFO value keep running.
TEST_F(PatchFile, LoadRestartsLfosAndFilterMemoryThroughTheRenderer)
{
    auto s = defaultSynth();
    Voice& t = s->voices[0];
    t.filter.active = 1;
    t.filter.cutoff = 500.0f;
    for (Lfo& lfo : s->lfo) {
        lfo.active = 1;
        lfo.waveform = WAVE_NOISE;
        lfo.rate = 20.0f;  // a new held value after 2400 samples
    }
    synthNoteOn(s.get(), 60);
    std::vector<std::int16_t> block(4000);
    synthFillBuffer(s.get(), block.data(), static_cast<int>(block.size()));
    ASSERT_NE(t.filter.lowState, 0.0f);
    ASSERT_GT(s->lfo[0].phase, 0.0f);
    ASSERT_GT(s->lfo[1].holdPhase, 0.0f);
    ASSERT_NE(s->lfo[0].holdValue, 0.0f);
    const float holdValue[2] = {s->lfo[0].holdValue, s->lfo[1].holdValue};
    const float oscPhase = t.osc[0].phase;
    const int ampStage = t.ampEnv.stage;
    const float ampLevel = t.ampEnv.level;
    ASSERT_NE(ampStage, ENV_IDLE);

    // The file leaves LFO 0 running at 20 Hz and stops LFO 1 and the filter,
    // so one more sample shows each restart plainly.
    putFile("patches/p.json", "\"lfo1_active\": 0, \"filter_active\": 0");
    ASSERT_EQ(patchLoad(s.get(), "patches/p.json"), 1);
    std::int16_t one = 0;
    synthFillBuffer(s.get(), &one, 1);

    const float step = 20.0f / 48000.0f;
    EXPECT_EQ(s->lfo[0].phase, step);
    EXPECT_EQ(s->lfo[0].holdPhase, step);
    EXPECT_EQ(s->lfo[1].phase, 0.0f);
    EXPECT_EQ(s->lfo[1].holdPhase, 0.0f);
    EXPECT_EQ(s->lfo[0].holdValue, holdValue[0]);
    EXPECT_EQ(s->lfo[1].holdValue, holdValue[1]);
    EXPECT_EQ(t.filter.lowState, 0.0f);
    EXPECT_EQ(t.filter.bandState, 0.0f);
    // One step on from where it stood, not one step from 0.
    EXPECT_NE(t.osc[0].phase, oscPhase);
    EXPECT_NEAR(t.osc[0].phase, oscPhase, 0.01f);
    ASSERT_GT(oscPhase, 0.02f);
    EXPECT_EQ(t.ampEnv.stage, ampStage);
    EXPECT_GE(t.ampEnv.level, ampLevel) << "the envelope was not restarted";
    EXPECT_EQ(t.active, 1);
}

TEST_F(PatchFile, SaveIntoAMissingFolderFails)
{
    auto s = defaultSynth();
    EXPECT_EQ(patchSave(s.get(), "patches/No Such Folder/Lead.json"), 0);
    EXPECT_TRUE(fs::exists("patches")) << "the top folder is made on demand";
    EXPECT_FALSE(fs::exists("patches/No Such Folder"));
}

TEST_F(PatchFile, FailedWriteKeepsTheOldPatch)
{
    auto old = defaultSynth();
    setEveryField(old.get());
    ASSERT_EQ(patchSave(old.get(), "patches/Lead.json"), 1);
    const std::string before = readFile("patches/Lead.json");

    // The new text is about 1.5 kB; the disk takes 100 bytes.
    const int result = inChildWithFileLimit(100, [] {
        auto s = defaultSynth();
        return patchSave(s.get(), "patches/Lead.json") + 10;
    });
    EXPECT_EQ(result, 10) << "the save reported success";
    EXPECT_EQ(readFile("patches/Lead.json"), before);
    EXPECT_EQ(filesIn("patches"), std::set<std::string>{"Lead.json"});
}

}  // namespace

namespace {

// The loudest sample of a note played for `blocks` blocks of 1024 samples
// after the synthesizer's voices have taken the template's parameters.
int peakOfNote(Synth* s, int note, int blocks)
{
    synthSyncVoices(s);
    synthNoteOn(s, note);
    int peak = 0;
    std::int16_t block[1024];
    for (int b = 0; b < blocks; ++b) {
        synthFillBuffer(s, block, 1024);
        for (std::int16_t v : block) peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    synthNoteOff(s, note);
    for (int b = 0; b < 40; ++b) synthFillBuffer(s, block, 1024);  // the release ends
    return peak;
}

}  // namespace

// A hostile value from a file must not outlive the patch: once sane values
// are set again, new notes sound as the initial sound does.
TEST_F(PatchFile, HostileValuesDoNotOutliveThePatch)
{
    auto reference = defaultSynth();
    const int saneLevel = peakOfNote(reference.get(), 69, 20);

    for (const char* poison : {"\"ampEnv_sustain\": 1e30", "\"osc0_detune\": 1e30"}) {
        SCOPED_TRACE(poison);
        putFile("patches/poison.json", std::string("{ ") + poison + " }");
        auto s = defaultSynth();
        ASSERT_EQ(patchLoad(s.get(), "patches/poison.json"), 1);
        // The poisoned sound itself stays within what one voice can give.
        EXPECT_LE(peakOfNote(s.get(), 69, 20), 13107);

        // Back to sane values: the sound is the initial one again.
        Voice& t = s->voices[0];
        t.ampEnv.sustain = 0.7f;
        t.ampEnv.release = 0.5f;
        t.osc[0].detune = 0.0f;
        std::int16_t block[1024];
        for (int b = 0; b < 40; ++b) synthFillBuffer(s.get(), block, 1024);  // a long release ends
        // (The oscillators run on from where they stood, so the peaks agree to
        // within a few per cent, not to the sample.)
        EXPECT_NEAR(peakOfNote(s.get(), 69, 20), saneLevel, saneLevel / 25);
        EXPECT_NEAR(peakOfNote(s.get(), 72, 20), saneLevel, saneLevel / 25);
    }
}

// One value stored as the reader stores its key's value: what the plugin's
// control ports go through.
TEST_F(PatchFile, StoreValueTakesWhatTheReaderTakes)
{
    struct Case {
        const char* key;
        double value;
        int stored;
        double expected;  // the field afterwards
    };
    const Case cases[] = {
        {"filter_cutoff", 1234.5, 1, 1234.5},
        {"filter_cutoff", 1e9, 1, 24000.0},  // held to what the engine plays
        {"filter_cutoff", 1e40, 0, 8000.0},  // no float holds it
        {"filter_cutoff", std::nan(""), 0, 8000.0},
        {"filter_cutoff", -INFINITY, 0, 8000.0},
        {"osc0_octave", -2, 1, -2},
        {"osc0_octave", 3, 0, 0},  // file-ranged
        {"osc0_waveform", 5, 1, 5},
        {"osc0_waveform", -1, 0, 1},
        {"osc1_modRouting1", 9, 1, 9},  // not file-ranged: kept as it is
        {"filter_active", 3e9, 0, 0},   // no int holds it
        {"master_ringModulation", 0.25, 1, 0.25},
        {"master_ringModulation", 1e30, 1, 1.0},
        {"master_ringModulation", -7, 1, 0.0},
        {"master_ringModulation", std::nan(""), 0, 0.0},
        {"osc1_bandLimited", 1, 1, 1},
        {"osc0_bandLimited", INFINITY, 0, 0},
        {"master_oscSync", 1, 1, 1},
        {"master_oscSync", -1e300, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.value));
        auto s = defaultSynth();
        const SoundParam* p = soundParamByKey(c.key);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(patchStoreValue(s.get(), *p, c.value), c.stored);
        const double now = p->field->type == PARAM_FLOAT ? *soundParamFloat(s.get(), *p) : *soundParamInt(s.get(), *p);
        EXPECT_EQ(now, c.expected);
    }
}

// Velocity sensitivity is newer than the file format: written only when it is
// not 0, so every older file and the initial sound's stay as they were; a
// file without it plays at sensitivity 0.
TEST_F(PatchFile, VelocitySensitivityIsWrittenOnlyWhenItIsUsed)
{
    auto s = defaultSynth();
    const std::string initial = patchText(s.get());
    s->velocitySensitivity = 0.375f;
    ASSERT_EQ(patchSave(s.get(), "patches/Touch.json"), 1);
    const std::string text = readFile("patches/Touch.json");
    std::string expected = initial;
    expected.replace(expected.rfind("2.000000\n}"), std::string("2.000000\n}").size(),
                     "2.000000,\n  \"master_velocitySensitivity\": 0.375000\n}");
    EXPECT_EQ(text, expected);

    auto loaded = defaultSynth();
    ASSERT_EQ(patchLoad(loaded.get(), "patches/Touch.json"), 1);
    EXPECT_EQ(loaded->velocitySensitivity, 0.375f);

    // An older file over a sound that uses it: back to 0.
    putFile("patches/Old.json", initial);
    ASSERT_EQ(patchLoad(loaded.get(), "patches/Old.json"), 1);
    EXPECT_EQ(loaded->velocitySensitivity, 0.0f);
    ASSERT_EQ(patchSave(loaded.get(), "patches/Old again.json"), 1);
    EXPECT_EQ(readFile("patches/Old again.json"), initial);
}

// Exact digits: a float that six decimals lose comes back as the very float;
// a sound that a patch file holds gives the patch file's text.
TEST_F(PatchFile, ExactDigitsBringBackEveryFloatAndChangeNothingElse)
{
    auto fileSound = defaultSynth();
    setEveryField(fileSound.get());
    EXPECT_EQ(patchText(fileSound.get(), PatchDigits::Exact), patchText(fileSound.get()));

    auto awkward = defaultSynth();
    Voice& t = awkward->voices[0];
    t.ampEnv.attack = 0.0012345f;
    t.osc[0].dutyCycle = 0.6f + 0.25f * 0.9f;  // one step off the float nearest 0.825
    t.filter.cutoff = 1234.56789f;
    t.osc[1].modDepth[1] = -1e-30f;
    const std::string text = patchText(awkward.get(), PatchDigits::Exact);
    auto back = defaultSynth();
    patchApply(back.get(), text.c_str());
    EXPECT_TRUE(sameSynth(*awkward, *back)) << text;

    auto fromFileDigits = defaultSynth();
    patchApply(fromFileDigits.get(), patchText(awkward.get()).c_str());
    EXPECT_FALSE(sameSynth(*awkward, *fromFileDigits)) << "six decimals already carry these floats";
}

// A plugin host may run in a language whose numbers have a decimal comma;
// patch text is written and read with the point whatever the thread's locale.
TEST_F(PatchFile, NumbersKeepTheirPointInACommaLocale)
{
    // A locale with a decimal comma, made for this test alone.
    const std::string folder = std::filesystem::current_path() / "locales";
    const std::string make = "localedef -c -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    std::filesystem::create_directories(folder);
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef could not make de_DE (the locales package?)";
    setenv("LOCPATH", folder.c_str(), 1);
    const locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    unsetenv("LOCPATH");
    if (!comma) GTEST_SKIP() << "the made locale does not load";
    char probe[16];
    const locale_t before = uselocale(comma);
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "not a comma locale";

    auto s = defaultSynth();
    s->masterVolume = 0.25f;
    s->voices[0].ampEnv.attack = 0.0125f;
    const std::string text = patchText(s.get());
    auto loaded = defaultSynth();
    patchApply(loaded.get(), "{ \"master_volume\": 0.5, \"ampEnv_attack\": 1.75 }");
    uselocale(before);
    freelocale(comma);

    EXPECT_NE(text.find("\"master_volume\": 0.250000,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"ampEnv_attack\": 0.012500,"), std::string::npos) << text;
    EXPECT_EQ(loaded->masterVolume, 0.5f);
    EXPECT_EQ(loaded->voices[0].ampEnv.attack, 1.75f);
}
