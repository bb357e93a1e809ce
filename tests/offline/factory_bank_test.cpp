// The factory bank as it ships: where it lives, the exact form of every file,
// values a panel can show, and the build step that puts it beside the program
// without ever overwriting a patch the user changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <iostream>
#include <vector>

#include "midi_file_builder.h"
#include "patch_format/patch_file.h"
#include "process.h"
#include "render_run.h"
#include "synth/synth.h"
#include "temp_dir.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// One expected line of a patch file. The key is what stands between the quotes, `integer` picks
// the number form the value must match, and `low` and `high` are inclusive bounds.
struct Member {
    std::string key;
    bool integer;
    double low, high;  // the panel's range
};

// The 48 members in file order, with the range each panel control offers.
std::vector<Member> members()
{
    // The order pushed here is part of the check, as entry i is compared with the line after the
    // opening brace plus i. The count is 2 x 12 oscillator, 2 x 4 envelope, 2 x 3 LFO, 8 filter
    // and 2 master members, 48 in all; a member added to the patch format needs its entry at the
    // same place here.
    std::vector<Member> m;
    for (int n = 0; n < 2; ++n) {
        const std::string o = "osc" + std::to_string(n) + "_";
        m.push_back({o + "waveform", true, 0, 5});
        m.push_back({o + "dutyCycle", false, 0.05, 0.95});
        m.push_back({o + "detune", false, -100, 100});
        m.push_back({o + "gain", false, 0, 4});
        m.push_back({o + "active", true, 0, 1});
        m.push_back({o + "octave", true, -2, 2});
        for (int i = 0; i < 3; ++i) m.push_back({o + "modRouting" + std::to_string(i), true, 0, 4});
        // The three depths have a range each, so they are written out and not pushed in the loop
        // that does the three routings.
        m.push_back({o + "modDepth0", false, -1, 1});
        m.push_back({o + "modDepth1", false, -1200, 1200});
        m.push_back({o + "modDepth2", false, -4, 4});
    }
    // Both envelopes share their ranges. Times start at 0.001, so a file with an attack of
    // 0.000000 fails, while a sustain of zero passes.
    for (const char* e : {"ampEnv_", "modEnv_"}) {
        m.push_back({std::string(e) + "attack", false, 0.001, 2});
        m.push_back({std::string(e) + "decay", false, 0.001, 2});
        m.push_back({std::string(e) + "sustain", false, 0, 1});
        m.push_back({std::string(e) + "release", false, 0.001, 2});
    }
    for (int n = 0; n < 2; ++n) {
        const std::string l = "lfo" + std::to_string(n) + "_";
        m.push_back({l + "rate", false, 0.01, 20});
        m.push_back({l + "waveform", true, 0, 5});
        m.push_back({l + "active", true, 0, 1});
    }
    m.push_back({"filter_cutoff", false, 20, 20000});
    m.push_back({"filter_resonance", false, 0, 0.99});
    m.push_back({"filter_type", true, 0, 2});
    m.push_back({"filter_active", true, 0, 1});
    m.push_back({"filter_modRouting", true, 0, 4});
    m.push_back({"filter_modDepth", false, -20000, 20000});
    m.push_back({"filter_resModRouting", true, 0, 4});
    m.push_back({"filter_resModDepth", false, -0.99, 0.99});
    m.push_back({"master_volume", false, 0, 1});
    m.push_back({"master_pitchBendRange", false, 1, 24});
    return m;
}

// The factory patches by path relative to the bank, e.g. "Bass/Sub Bass.json".
std::vector<std::string> bankFiles(const fs::path& root)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Folders themselves are left out, and paths are taken relative to the root, so that the
        // lists of two banks in different places can be compared directly.
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).string());
    }
    // Directory iteration has no defined order. Sorting makes two lists comparable and gives the
    // copy test the same first and last file on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Only text closed by a newline counts as a line: "a\nb" gives just "a", and an empty text gives
// none. A file whose last line lacks its newline therefore comes out one line short in the
// caller's count.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

TEST(FactoryBank, ThirtyTwoOrMorePatchesInTheFoldersAMusicianExpects)
{
    const std::vector<std::string> files = bankFiles(FACTORY_BANK);
    EXPECT_GE(files.size(), 32u);
    std::map<std::string, int> perFolder;
    std::set<std::string> texts;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const fs::path p(f);
        // Iterating a path yields its components, so "Bass/Sub Bass.json" counts 2, a file at the
        // bank's root 1 and a deeper one 3. It is an ASSERT because the first component is used
        // below as the folder's name.
        ASSERT_EQ(std::distance(p.begin(), p.end()), 2) << "a patch one folder deep";
        EXPECT_EQ(p.extension(), ".json");
        const std::string name = p.stem().string();
        EXPECT_LE(name.size(), 63u) << "the browser shows at most 63 characters";
        EXPECT_FALSE(name.empty());
        ++perFolder[p.begin()->string()];
        // The set holds whole file contents, so the insertion reports false when a patch was
        // copied under a second name without a change.
        EXPECT_TRUE(texts.insert(readWhole(fs::path(FACTORY_BANK) / f)).second) << "the same file twice";
    }
    const std::set<std::string> folders = {"Bass", "FX", "Keys", "Lead", "Pad", "Pluck"};
    for (const auto& [folder, count] : perFolder) {
        EXPECT_TRUE(folders.count(folder)) << folder;
        EXPECT_GE(count, 4) << folder;
    }
    // The loop above shows that each folder found is an expected one; equal sizes then show that
    // no expected folder is absent.
    EXPECT_EQ(perFolder.size(), folders.size());
}

TEST(FactoryBank, EveryFileIsWrittenAsTheProgramWritesPatchesWithPanelValues)
{
    const std::vector<Member> expected = members();
    // A decimal needs exactly six places: "0.500000" matches, "0.5" and "5e-1" do not. regex_match
    // takes the whole value, so stray spaces fail too.
    const std::regex integer("-?[0-9]+"), decimal("-?[0-9]+\\.[0-9]{6}");
    for (const std::string& f : bankFiles(FACTORY_BANK)) {
        SCOPED_TRACE(f);
        const std::string text = readWhole(fs::path(FACTORY_BANK) / f);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(text.find('\r'), std::string::npos);
        const std::vector<std::string> lines = linesOf(text);
        // 48 members and the two braces. This must stop the test when it fails, since the loop
        // below indexes the lines without checking their number.
        ASSERT_EQ(lines.size(), 50u);
        EXPECT_EQ(lines.front(), "{");
        EXPECT_EQ(lines.back(), "}");
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Member& m = expected[i];
            const std::string& line = lines[i + 1];
            const std::string head = "  \"" + m.key + "\": ";
            // Searching backwards from position 0 can only match at the very start, so this is a
            // test for the prefix: two spaces, the quoted key, a colon and a space.
            ASSERT_EQ(line.rfind(head, 0), 0u) << "line " << i + 2 << ": " << line;
            std::string value = line.substr(head.size());
            // Each member but the last is followed by a comma, which has to go before the value is
            // matched against its number form.
            const bool last = i + 1 == expected.size();
            if (!last) {
                ASSERT_EQ(value.back(), ',') << line;
                value.pop_back();
            }
            EXPECT_TRUE(std::regex_match(value, m.integer ? integer : decimal)) << line;
            const double v = std::strtod(value.c_str(), nullptr);
            EXPECT_GE(v, m.low) << line;
            EXPECT_LE(v, m.high) << line;
        }

        // Loaded and written back by the program's own patch writer, it is
        // the same file byte for byte.
        auto synth = std::make_unique<Synth>();
        // Each file gets a freshly initialised engine, so a value missing from one patch cannot be
        // filled in by the patch loaded before it.
        synthInit(synth.get(), 48000.0f);
        ASSERT_EQ(patchLoad(synth.get(), (fs::path(FACTORY_BANK) / f).c_str()), 1);
        char* written = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&written, &size);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(patchWrite(out, synth.get()), 1);
        // The memory stream's pointer and size are only dependable once it is flushed or closed,
        // so the close comes before the comparison. The buffer then belongs to the test, which
        // frees it.
        std::fclose(out);
        EXPECT_EQ(std::string(written, size), text);
        std::free(written);
    }
}

// The committed bank is what its writer writes from the sound descriptions:
// the same files, byte for byte, and a stale file of the bank is removed.
TEST(FactoryBank, TheBankWriterWritesTheCommittedBank)
{
    TempDir dir;
    const fs::path out = dir.path() / "patches";
    fs::create_directories(out / "Bass");
    // A file the bank does not have, in a folder it does have. If the writer left it there, the
    // comparison of the two file lists would fail.
    putFile(out / "Bass" / "Gone.json", "{}\n");
    int status = -1;
    runAndCapture({BANK_WRITER, dir.path().string()}, {}, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(bankFiles(out), bankFiles(FACTORY_BANK));
    for (const std::string& f : bankFiles(FACTORY_BANK)) {
        EXPECT_EQ(readWhole(out / f), readWhole(fs::path(FACTORY_BANK) / f)) << f;
    }
}

TEST(FactoryBank, TheBuildCopiesOnlyWhatIsMissing)
{
    // The build has put the bank beside the program.
    const std::vector<std::string> files = bankFiles(FACTORY_BANK);
    // Existence alone is checked here, not contents, so a patch edited beside the built program
    // does not fail the test.
    for (const std::string& f : files) {
        EXPECT_TRUE(fs::exists(fs::path(PROGRAM_PATCHES) / f)) << f;
    }

    // The copy step, run again over a patches folder a user has worked in.
    TempDir user;
    const fs::path patches = user.path() / "patches";
    // The first and the last of the sorted list, which are two different files as long as the bank
    // holds more than one. The references point into `files`, so that list must stay unchanged
    // from here on.
    const std::string& edited = files.front();
    const std::string& linked = files.back();
    fs::create_directories((patches / edited).parent_path());
    fs::create_directories((patches / linked).parent_path());
    writeWhole(patches / edited, "my own version\n");
    // A plain existence check follows the link and finds nothing, so a copy step relying on it
    // would take the patch for missing and write through the link. The checks below look for both
    // signs of that: the link replaced, or its target created.
    fs::create_symlink(user.path() / "elsewhere.json", patches / linked);  // leads nowhere
    writeWhole(patches / "Mine.json", "a patch of my own\n");
    int status = -1;
    // cmake reads the definitions before it runs the script, so both -D arguments have to stand
    // before -P.
    runAndCapture({"cmake", "-DSOURCE=" + std::string(FACTORY_BANK), "-DDESTINATION=" + patches.string(), "-P",
                   COPY_SCRIPT},
                  {}, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(readWhole(patches / edited), "my own version\n");
    EXPECT_TRUE(fs::is_symlink(patches / linked));
    EXPECT_FALSE(fs::exists(user.path() / "elsewhere.json"));
    EXPECT_EQ(readWhole(patches / "Mine.json"), "a patch of my own\n");
    for (const std::string& f : files) {
        // The two files the user touched were checked above; each other file of the bank must have
        // arrived with its exact contents.
        if (f == edited || f == linked) continue;
        EXPECT_EQ(readWhole(patches / f), readWhole(fs::path(FACTORY_BANK) / f)) << f;
    }
}

namespace {

// The level of a rendering as its root mean square, with 0 for an empty one in place of a division
// by zero.
double rms(const std::vector<std::int16_t>& s)
{
    double sum = 0;
    for (std::int16_t x : s) sum += static_cast<double>(x) * x;
    return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

// The loudest sample in [from, to), cut off at the end of the rendering; a window wholly past the
// end gives 0. Widening to int first lets -32768 have its absolute value.
int peakIn(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to)
{
    int p = 0;
    for (std::size_t i = from; i < to && i < s.size(); ++i) p = std::max(p, std::abs(static_cast<int>(s[i])));
    return p;
}

}  // namespace

TEST(FactoryBank, EveryPatchSoundsAndNoTwoSoundTheSame)
{
    // Three notes of a quarter of a second each in three registers, then a
    // chord held for a second and a half (96 ticks of 250 samples a quarter).
    TrackBuilder t;
    // Deltas add up to note-ons at ticks 0, 48, 96 and 192 and the chord's release at 480. With
    // 250 samples a tick these are the samples in `onsets`: 0, 12000, 24000 and 48000. A change to
    // the phrase needs the same change there.
    t.event(0, {0x90, 48, 100}).event(40, {0x80, 48, 0}).event(8, {0x90, 55, 100}).event(40, {0x80, 55, 0});
    t.event(8, {0x90, 60, 100}).event(40, {0x80, 60, 0});
    t.event(56, {0x90, 60, 90}).event(0, {0x90, 64, 90}).event(0, {0x90, 67, 90});
    t.event(288, {0x80, 60, 0}).event(0, {0x80, 64, 0}).event(0, {0x80, 67, 0}).end();
    const std::size_t onsets[4] = {0, 48 * 250, 96 * 250, 192 * 250};
    TempDir work;
    const fs::path mid = work.path() / "phrase.mid";
    writeWhole(mid, midiFile(0, 96, {t}));

    std::vector<std::string> names;
    std::vector<std::vector<std::int16_t>> sounds;
    for (const std::string& f : bankFiles(FACTORY_BANK)) {
        SCOPED_TRACE(f);
        const fs::path out = work.path() / "out.wav";
        const RenderRun run = runRender({"--patch", (fs::path(FACTORY_BANK) / f).string(), mid.string(), out.string()},
                                        work.path());
        ASSERT_EQ(run.status, 0) << run.output;
        const WavData wav = readWav(out);
        ASSERT_TRUE(wav.ok);
        const std::vector<std::int16_t>& s = wav.samples;
        // Every note is heard: a silent patch, or one that a bad number has
        // silenced after its first note, fails here.
        for (std::size_t onset : onsets) {
            // The window of 12000 samples is the shortest distance between two onsets, so none
            // reaches into the next note and a later sound cannot hide a silent one.
            EXPECT_GT(peakIn(s, onset, onset + 12000), 200) << "silent at sample " << onset;
        }
        std::size_t clipped = 0;
        for (std::int16_t x : s) clipped += x == 32767 || x == -32768;
        // Fewer than one sample in a hundred may sit at either end of the 16-bit range, so single
        // peaks are allowed and a patch that stays at full scale is not.
        EXPECT_LT(clipped, s.size() / 100) << "clipped";
        names.push_back(f);
        sounds.push_back(s);
    }
    // No two alike: the difference of any two renderings carries a good part
    // of the louder one's level.
    double closest = 1e9;
    std::string closestPair;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        for (std::size_t j = i + 1; j < sounds.size(); ++j) {
            const std::size_t n = std::max(sounds[i].size(), sounds[j].size());
            std::vector<std::int16_t> a = sounds[i], b = sounds[j];
            // Renderings can differ in length because the default tail follows the patch's
            // release. The shorter one is filled up with silence, so what the longer one still
            // sounds counts as difference.
            a.resize(n, 0);
            b.resize(n, 0);
            double sum = 0;
            for (std::size_t k = 0; k < n; ++k) sum += (static_cast<double>(a[k]) - b[k]) * (a[k] - b[k]);
            // Identical renderings give 0, and unrelated ones of equal level about 1.4. Two silent
            // ones would give 0 / 0, which is not a number and fails the comparison below as well.
            const double ratio = std::sqrt(sum / static_cast<double>(n)) / std::max(rms(a), rms(b));
            if (ratio < closest) {
                closest = ratio;
                closestPair = names[i] + " and " + names[j];
            }
            EXPECT_GT(ratio, 0.2) << names[i] << " and " << names[j] << " sound nearly the same";
        }
    }
    std::cout << "closest pair: " << closestPair << " (difference " << closest << " of the level)\n";
}
