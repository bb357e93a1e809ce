// The controller-mapping files config/cc_<device>.cfg, on real files in a
// fresh working folder for each test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "config/cc_mappings.h"
#include "file_size_limit.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// Runs the load, save and merge functions for controller mappings, and the name sanitiser they are
// tested with, against files on disk. A test usually puts a file in place, by hand or by a save,
// calls the function, then compares text: the raw bytes from readFile(), or the records from
// load(), which describe() turns into strings. Failing writes are brought about with a file size
// limit, and competing merges with forked processes.
constexpr const char* kDevice = "USB MIDI Keyboard (2)";
// Each replaced character gives its own underscore, so the space and bracket before the 2 make
// two.
constexpr const char* kDeviceFile = "config/cc_USB_MIDI_Keyboard__2_.cfg";

// Records as text, so that a failed comparison shows every field.
std::vector<std::string> describe(const CcMappingRecord* records, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        char line[96];
        // Nine significant digits are enough to tell any two floats apart, while 1.0f still prints
        // as "1". The longest line, two ints and two floats, stays well below 96 characters.
        std::snprintf(line, sizeof line, "%d %d %.9g %.9g", records[i].cc, records[i].controlId,
                      static_cast<double>(records[i].min), static_cast<double>(records[i].max));
        out.push_back(line);
    }
    return out;
}

class MappingFiles : public InTempDir {
protected:
    static std::vector<std::string> load(const char* device, int capacity = kMaxCcMappingLines)
    {
        // One record more than the capacity is allocated, and all are filled with -7, which is no
        // valid controller. If the last one has changed after the call, the reader wrote too far.
        std::vector<CcMappingRecord> records(static_cast<std::size_t>(capacity) + 1, CcMappingRecord{-7, -7, -7, -7});
        const int n = configLoadCcMappings(device, records.data(), capacity);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, capacity);
        EXPECT_EQ(records[static_cast<std::size_t>(capacity)].cc, -7) << "wrote past the capacity";
        return describe(records.data(), n);
    }
};

TEST(SanitizeName, KeepsLettersDigitsDashAndUnderscoreOnly)
{
    // The size is what the function is told, not the real size of the buffer, which stays 128.
    struct Case {
        const char* src;
        int size;
        const char* expected;
    };
    // The size includes the terminator: 5 leaves room for "ABCD", and 1 for the terminator alone.
    const Case cases[] = {
        {"USB MIDI Keyboard (2)", 128, "USB_MIDI_Keyboard__2_"},
        {"Keys-88_Pro", 128, "Keys-88_Pro"},
        {"a:b/c\\d.e\tf", 128, "a_b_c_d_e_f"},
        {"Kl\xc3\xa4vier", 128, "Kl__vier"},  // each byte of 128 or more on its own
        {"\x7f\x80\xff", 128, "___"},
        {"ABCDEFGHIJ", 5, "ABCD"},
        {"", 128, ""},
        {"Keys", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        char out[128];
        // With no zero byte in the buffer beforehand, the result can only match if the function
        // writes its own terminator, even for an empty name.
        std::memset(out, 'x', sizeof out);
        configSanitizeName(c.src, out, c.size);
        EXPECT_STREQ(out, c.expected);
    }
    // With a size of 0 there is no room even for a terminator, so nothing may be written.
    char untouched[4] = "abc";
    configSanitizeName("Keys", untouched, 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST_F(MappingFiles, SaveWritesOneLinePerRecordAndLoadReadsThemBack)
{
    EXPECT_TRUE(load(kDevice).empty()) << "no file yet";
    EXPECT_FALSE(fs::exists("config")) << "reading created the folder";

    const CcMappingRecord records[] = {{1, 401, 0.0f, 0.99f}, {7, 300, 0.0f, 1.0f}, {74, 400, 20.0f, 20000.0f}};
    ASSERT_EQ(configSaveCcMappings(kDevice, records, 3), 1);
    // Values are written with six decimals, so 0.99f, which is not exactly 0.99, still appears as
    // 0.990000.
    EXPECT_EQ(readFile(kDeviceFile), "1 401 0.000000 0.990000\n"
                                     "7 300 0.000000 1.000000\n"
                                     "74 400 20.000000 20000.000000\n");
    EXPECT_EQ(filesIn("config"), std::set<std::string>{"cc_USB_MIDI_Keyboard__2_.cfg"});
    // Six decimals suffice for these values to come back as the same floats, so the texts with
    // nine digits agree.
    EXPECT_EQ(load(kDevice), describe(records, 3));

    // A new save replaces the file whole.
    ASSERT_EQ(configSaveCcMappings(kDevice, records + 1, 1), 1);
    EXPECT_EQ(readFile(kDeviceFile), "7 300 0.000000 1.000000\n");
    // Saving no records leaves an empty file rather than removing it, so mappings from an earlier
    // save cannot return.
    ASSERT_EQ(configSaveCcMappings(kDevice, records, 0), 1);
    EXPECT_EQ(readFile(kDeviceFile), "");
    EXPECT_TRUE(load(kDevice).empty());
    EXPECT_EQ(filesIn("config"), std::set<std::string>{"cc_USB_MIDI_Keyboard__2_.cfg"});
}

TEST_F(MappingFiles, ReaderSkipsInvalidRecordsAndStopsAtAMalformedGroup)
{
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> expected;
    };
    // Two outcomes are told apart. A group that can be read but holds an unusable value is
    // skipped, and reading goes on. A group that does not fit the format ends the reading, and the
    // records before it are kept: in "7.5 300 0 1" the 7 is taken as the controller, ".5" is no
    // control id, and so the good line after it is lost too. A range must also have a finite
    // width: -3e38 to 3e38 fits at both ends, but its width of 6e38 is beyond a float.
    const Case cases[] = {
        {"controller above 127", "200 300 0 1\n5 300 0 1\n", {"5 300 0 1"}},
        {"negative controller", "-1 300 0 1\n128 300 0 1\n127 300 0 1\n", {"127 300 0 1"}},
        {"controller that overflows", "99999999999999999999 300 0 1\n6 300 0 1\n", {"6 300 0 1"}},
        {"control id that overflows", "6 4294967296 0 1\n7 300 0 1\n", {"7 300 0 1"}},
        {"a letter starts the third group", "1 300 0 1\n2 301 1 24\nx 400 20 20000\n3 401 0 1\n",
         {"1 300 0 1", "2 301 1 24"}},
        {"a group cut short", "1 300 0 1\n2 301 1\n", {"1 300 0 1"}},
        {"a float where the controller goes", "7.5 300 0 1\n8 300 0 1\n", {}},
        {"not-a-number and infinities",
         "1 300 nan 1\n2 300 0 inf\n3 300 -inf 0\n4 300 NAN(1) 1\n5 300 0 infinity\n9 300 0 1\n", {"9 300 0 1"}},
        {"a number too large for a float", "1 300 1e999 1\n2 300 0 -1e39\n9 300 0 1\n", {"9 300 0 1"}},
        {"a range whose width overflows", "1 400 -3e38 3e38\n2 400 3e38 -3e38\n9 400 -1e38 1e38\n",
         {"9 400 -9.99999968e+37 9.99999968e+37"}},
        {"CR LF line ends", "7 300 0.000000 1.000000\r\n8 301 1.000000 24.000000\r\n", {"7 300 0 1", "8 301 1 24"}},
        {"a group spread over lines", "7\n300\t0.5\n\n   1\n", {"7 300 0.5 1"}},
        {"no line end at the end", "7 300 0 1", {"7 300 0 1"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putFile(kDeviceFile, c.content);
        EXPECT_EQ(load(kDevice), c.expected);
    }
}

// The reference: the groups that fscanf with "%d %d %f %f\n" reads, with
// controllers outside 0..127 skipped.
std::vector<std::string> scanWithTheFormat(const char* path)
{
    std::vector<CcMappingRecord> records;
    std::FILE* file = std::fopen(path, "r");
    if (!file) return {};
    CcMappingRecord r{};
    // Anything but four converted fields ends the loop, so a half-filled record from a broken
    // group is not stored.
    while (std::fscanf(file, "%d %d %f %f\n", &r.cc, &r.controlId, &r.min, &r.max) == 4) {
        if (r.cc >= 0 && r.cc <= 127) records.push_back(r);
    }
    std::fclose(file);
    return describe(records.data(), static_cast<int>(records.size()));
}

TEST_F(MappingFiles, ReaderAcceptsWhatTheLineFormatAccepts)
{
    // The reference drops bad controllers but not infinities or NaN, which the reader skips, so
    // the inputs here keep to finite values that fit. In "7 300 0 1 8" the fifth number begins a
    // new group that is cut short, leaving one record.
    const char* contents[] = {
        "7 300 0.000000 1.000000\n74 400 20.000000 20000.000000\n",
        "  +7   +300  +0.5 1e0\n",
        "7 300 -0.25 2.5E+1\n8 301 .5 5.\n",
        "1 2 0x1p-1 0X1.8P1\n",     // hexadecimal floats
        "1 2 3.5-4\n5 6 1e-50 7\n",  // no space before a sign; a float that underflows to zero
        "\n\n7 300 0 1\n\n\n8 301 1 24",
        "\t7\t300\t0\t1\r\n",
        "7 300 0 1\n200 1 0 1\n9 2 0 1\nstop 1 0 1\n10 3 0 1\n",
        "7 300 0 1 8\n",
        "-0 0 -0 0\n",
    };
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        putFile(kDeviceFile, content);
        const std::vector<std::string> expected = scanWithTheFormat(kDeviceFile);
        // Without this, a reference that read nothing would agree with a reader that read nothing.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(load(kDevice), expected);
    }
}

TEST_F(MappingFiles, ReadingStopsAtTheCapacityAndSkippedRecordsDoNotCount)
{
    // The two invalid lines come first, so they would use up places if they were counted. Of the
    // 130 valid ones, the last two wrap round to controllers 0 and 1 and lie beyond the default
    // capacity.
    std::string content = "200 1 0 1\n-5 1 0 1\n";
    for (int i = 0; i < 130; ++i) content += std::to_string(i % 128) + " " + std::to_string(i) + " 0 1\n";
    putFile(kDeviceFile, content);
    const std::vector<std::string> all = load(kDevice);
    ASSERT_EQ(all.size(), 128u);
    EXPECT_EQ(all.front(), "0 0 0 1");
    EXPECT_EQ(all.back(), "127 127 0 1");
    // Two valid records come back although four lines had to be read to find them.
    EXPECT_EQ(load(kDevice, 2), (std::vector<std::string>{"0 0 0 1", "1 1 0 1"}));

    // At most 128 lines are written, whatever the count given.
    std::vector<CcMappingRecord> many(140, CcMappingRecord{1, 2, 0.0f, 1.0f});
    ASSERT_EQ(configSaveCcMappings(kDevice, many.data(), 140), 1);
    EXPECT_EQ(readFile(kDeviceFile).size(), 128u * std::string("1 2 0.000000 1.000000\n").size());
}

TEST_F(MappingFiles, LongDeviceNamesUseTheirFirst127SanitisedCharacters)
{
    std::string name;
    while (name.size() < 200) name += "Keys 88 ";
    name.resize(200);
    // The expected name is built by hand rather than with configSanitizeName(), so the test does
    // not depend on the function it checks. Spaces are the only characters here that need
    // replacing.
    std::string expected = name.substr(0, 127);
    for (char& c : expected) c = c == ' ' ? '_' : c;

    const CcMappingRecord record{7, 300, 0.0f, 1.0f};
    ASSERT_EQ(configSaveCcMappings(name.c_str(), &record, 1), 1);
    EXPECT_EQ(filesIn("config"), std::set<std::string>{"cc_" + expected + ".cfg"});
    EXPECT_EQ(load(name.c_str()), std::vector<std::string>{"7 300 0 1"});
    // Names that differ only after character 127 share the file.
    EXPECT_EQ(load((name.substr(0, 127) + "another tail").c_str()), std::vector<std::string>{"7 300 0 1"});
}

TEST_F(MappingFiles, FailedSaveKeepsTheOldFile)
{
    const std::string old = "7 300 0.000000 1.000000\n";
    putFile(kDeviceFile, old);
    const CcMappingRecord records[] = {{1, 401, 0.0f, 0.99f}, {74, 400, 20.0f, 20000.0f}};
    {
        // The first line alone takes 24 bytes, so a limit of 8 stops the write partway. The block
        // ends the limit before the plain file below is written, since its 13 bytes would not fit
        // either.
        FileSizeLimit fullDisk(8);
        EXPECT_EQ(configSaveCcMappings(kDevice, records, 2), 0);
    }
    EXPECT_EQ(readFile(kDeviceFile), old);
    EXPECT_EQ(filesIn("config"), std::set<std::string>{"cc_USB_MIDI_Keyboard__2_.cfg"}) << "a temporary file was left";
    EXPECT_EQ(load(kDevice), std::vector<std::string>{"7 300 0 1"});

    fs::remove_all("config");
    // With a plain file where the folder belongs, the save has nowhere to write; it must fail and
    // leave that file as it was.
    putFile("config", "a plain file\n");
    EXPECT_EQ(configSaveCcMappings(kDevice, records, 2), 0);
    EXPECT_EQ(readFile("config"), "a plain file\n");
}

// Another instance saved in between: what this one changed goes over the
// file as it is now, every other line stays.
TEST_F(MappingFiles, MergeWritesTheChangesOverTheFileAsItIsOnDisk)
{
    putFile(kDeviceFile, "74 400 20 20000\n"
                         "7 300 0 1\n"
                         "9 9999 0 1\n"     // a control this build does not have
                         "20 401 0 0.5\n"
                         "20 401 0 0.25\n"  // the later line for a controller wins
                         "30 300 0 1\n");
    // The last number of a change is 1 to set a mapping and 0 to remove one; the removals here
    // fill in just the controller. Changes are matched by controller, so setting 74 to control 401
    // replaces its line for control 400 instead of adding a second one.
    const CcMappingChange changes[] = {
        {{71, 400, 20.0f, 20000.0f}, 1},  // new
        {{74, 401, 0.0f, 0.99f}, 1},      // moved to another control
        {{30, 0, 0.0f, 0.0f}, 0},         // removed
        {{5, 0, 0.0f, 0.0f}, 0},          // removed, but not in the file
        {{128, 300, 0.0f, 1.0f}, 1},      // no such controller
        {{-1, 300, 0.0f, 1.0f}, 1},
    };
    ASSERT_EQ(configMergeCcMappings(kDevice, changes, std::size(changes)), 1);
    // The result is in controller order, not file order: 74 moves from first to last. Kept lines
    // are written afresh with six decimals, and of the two lines for controller 20 only the later
    // remains.
    EXPECT_EQ(readFile(kDeviceFile), "7 300 0.000000 1.000000\n"
                                     "9 9999 0.000000 1.000000\n"
                                     "20 401 0.000000 0.250000\n"
                                     "71 400 20.000000 20000.000000\n"
                                     "74 401 0.000000 0.990000\n");
    EXPECT_EQ(filesIn("config"), std::set<std::string>{"cc_USB_MIDI_Keyboard__2_.cfg"});

    // Without a file, the changes alone.
    fs::remove_all("config");
    // The removals and the impossible controllers add nothing, so two lines are left, and the
    // folder is made again.
    ASSERT_EQ(configMergeCcMappings(kDevice, changes, std::size(changes)), 1);
    EXPECT_EQ(readFile(kDeviceFile), "71 400 20.000000 20000.000000\n"
                                     "74 401 0.000000 0.990000\n");
}

TEST_F(MappingFiles, FailedMergeKeepsTheOldFile)
{
    const std::string old = "7 300 0.000000 1.000000\n";
    putFile(kDeviceFile, old);
    const CcMappingChange change{{74, 400, 20.0f, 20000.0f}, 1};
    // The merged file would need 24 + 30 = 54 bytes, so it cannot be written within the limit of
    // 8.
    EXPECT_EQ(inChildWithFileLimit(8, [&] { return configMergeCcMappings(kDevice, &change, 1); }), 0);
    EXPECT_EQ(readFile(kDeviceFile), old);
    EXPECT_EQ(filesIn("config"), std::set<std::string>{"cc_USB_MIDI_Keyboard__2_.cfg"}) << "a temporary file was left";
}

// Four processes save one controller after another for the same device, all
// at once: each reads the file another may be replacing, and no line is lost.
TEST_F(MappingFiles, ProcessesMergingAtOnceLoseNoLine)
{
    // The controllers are shared out evenly: 128 / 4 = 32 merges for each process.
    constexpr int kProcesses = 4, kEach = kMaxCcMappingLines / kProcesses;
    // The pipe serves as a starting gate. Nothing is written to it; a read returns 0 once no
    // process holds its write end open.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The child has to close its own copy of the write end, or its read would wait for
            // ever.
            close(start[1]);
            char go;
            if (read(start[0], &go, 1) != 0) _exit(2);  // released by the end of the pipe
            int failed = 0;
            for (int i = 0; i < kEach; ++i) {
                // Process 1 takes controllers 1, 5, 9 and so on up to 125. No controller is
                // written twice, so a missing line can only mean that one merge overwrote
                // another's work.
                const int cc = p + kProcesses * i;
                const CcMappingChange change{{cc, 300 + p, 0.0f, static_cast<float>(i)}, 1};
                failed += configMergeCcMappings(kDevice, &change, 1) != 1;
            }
            // _exit ends the child at once, so it neither runs on into the parent's part of the
            // test nor runs the exit handlers it inherited. Code 1 means a failed merge, 2 a
            // failed start.
            _exit(failed == 0 ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    close(start[0]);
    close(start[1]);  // all start together
    // All children must have ended before the file is compared, as a merge still under way would
    // look like a lost line.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }

    std::string expected;
    for (int cc = 0; cc < kMaxCcMappingLines; ++cc) {
        char line[64];
        // Reverses the sharing above: controller 5 came from process 1 in round 1, so its line is
        // "5 301 0.000000 1.000000".
        std::snprintf(line, sizeof line, "%d %d 0.000000 %d.000000\n", cc, 300 + cc % kProcesses, cc / kProcesses);
        expected += line;
    }
    EXPECT_EQ(readFile(kDeviceFile), expected);
    EXPECT_EQ(filesIn("config"), std::set<std::string>{"cc_USB_MIDI_Keyboard__2_.cfg"});
}

}  // namespace
