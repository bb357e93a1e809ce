// The program's command line as commandLineParse reads it: what it runs
// with, and what it says for help, version and a wrong command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// The outcome of one parse call: the returned status, the options it filled in, and all it wrote
// to each of the two streams.
struct Parsed {
    int status;
    CommandLine options;
    std::string out, err;
};

// Takes the arguments by value because argv needs pointers to writable characters, and these point
// into this function's own copies.
Parsed parse(std::vector<std::string> args)
{
    // The program name has to go in before any pointer is taken: inserting moves the strings,
    // which would leave earlier pointers dangling.
    args.insert(args.begin(), "quavermill");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // As in main, argv ends with a null pointer that argc does not count, hence args.size() and
    // not argv.size() below.
    argv.push_back(nullptr);
    char *outText = nullptr, *errText = nullptr;
    std::size_t outSize = 0, errSize = 0;
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    Parsed p;
    p.options.bufferFrames = -1;  // shows that the parser sets every field
    p.status = commandLineParse(static_cast<int>(args.size()), argv.data(), &p.options, out, err);
    // A memory stream's text pointer and size are only sure to be current after a flush or close,
    // so both streams are closed before the texts are copied. The buffers then belong to the
    // caller, who has to free them.
    std::fclose(out);
    std::fclose(err);
    p.out.assign(outText, outSize);
    p.err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return p;
}

TEST(CommandLine, OptionsGiveTheOutputAndTheBuffer)
{
    struct Case {
        std::vector<std::string> args;
        AudioChoice audio;
        int frames;
    };
    // Covers the defaults, both spellings of a value (after '=' or as the next argument), both
    // ends of the buffer range, and repeated options, where the last one wins: 256 then 512 gives
    // 512.
    const Case cases[] = {
        {{}, AudioChoice::Auto, 1024},
        {{"--audio=jack"}, AudioChoice::Jack, 1024},
        {{"--audio", "sdl"}, AudioChoice::Sdl, 1024},
        {{"--buffer=64"}, AudioChoice::Auto, 64},
        {{"--buffer", "4096", "--audio=sdl"}, AudioChoice::Sdl, 4096},
        {{"--buffer=256", "--buffer=512", "--audio=sdl", "--audio=jack"}, AudioChoice::Jack, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Parsed p = parse(c.args);
        // -1 means there is no exit status: the program should go on and run.
        EXPECT_EQ(p.status, -1);
        EXPECT_EQ(p.options.audio, c.audio);
        EXPECT_EQ(p.options.bufferFrames, c.frames);
        EXPECT_EQ(p.out + p.err, "");
    }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputAndEndTheProgram)
{
    for (const char* help : {"--help", "-h"}) {
        // Help sits between a valid option and an unknown one. Status 0 with nothing on standard
        // error shows that the bad option after it is not reported.
        const Parsed p = parse({"--audio=jack", help, "--no-such-option"});
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(p.out.rfind("Usage: quavermill [OPTION]...\n", 0), 0u) << p.out;
        for (const char* mention : {"--audio=jack|sdl", "--buffer=FRAMES", "64 to 4096", "default 1024", "21.3 ms",
                                    "256: 5.3 ms", "SDL_AUDIODRIVER", "--version"}) {
            EXPECT_NE(p.out.find(mention), std::string::npos) << "the help does not say " << mention;
        }
    }
    for (const char* version : {"--version", "-V"}) {
        const Parsed p = parse({version});
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(p.out.rfind("quavermill ", 0), 0u) << p.out;
        // The bare name, space and newline make 12 characters, so a longer text must hold some
        // version after the name.
        EXPECT_GT(p.out.size(), std::string("quavermill \n").size());
        EXPECT_EQ(p.out.find('\n'), p.out.size() - 1) << "not one line: " << p.out;
    }
}

TEST(CommandLine, AWrongCommandLineIsOneLineOnStandardErrorAndStatus2)
{
    struct Case {
        std::vector<std::string> args;
        std::string says;  // part of the line
    };
    // 63 and 4097 lie one outside the range, and the twenty-digit number exceeds 64 bits. After
    // "--" even --help counts as a plain argument.
    const Case cases[] = {
        {{"--buffer=63"}, "--buffer: '63' is not a number of frames from 64 to 4096"},
        {{"--buffer=4097"}, "'4097'"},
        {{"--buffer=99999999999999999999"}, "'99999999999999999999'"},
        {{"--buffer=-256"}, "'-256'"},
        {{"--buffer=256x"}, "'256x'"},
        {{"--buffer="}, "''"},
        {{"--buffer"}, "option '--buffer' needs a value"},
        {{"--audio=alsa"}, "--audio: 'alsa' is neither jack nor sdl"},
        {{"--audio"}, "option '--audio' needs a value"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--audiox=jack"}, "unknown option '--audiox=jack'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--help=me"}, "option '--help' takes no value"},
        {{"song.mid"}, "unexpected argument 'song.mid'"},
        {{"--", "--help"}, "unexpected argument '--help'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.status, kBadUsageExit);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err.rfind("quavermill: ", 0), 0u) << p.err;
        EXPECT_NE(p.err.find(c.says), std::string::npos) << p.err;
        // The first newline must be the last character. An empty text would pass here, as npos
        // equals the wrapped size() - 1, but the prefix check above rejects it.
        EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << "not one line: " << p.err;
    }
}

}  // namespace
