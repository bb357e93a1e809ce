/*
 * Gives a fuzz target a temporary working directory and writes each input into it. Setup must come
 * before the first write: it resolves path arguments against the starting directory, and only then
 * changes directory. A failure ends in abort, which skips the exit handler, so the temporary
 * folder stays behind.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

fs::path gFolder;

void removeFolder()
{
    std::error_code ec;
    if (!gFolder.empty()) std::filesystem::remove_all(gFolder, ec);
}

// libFuzzer's flags whose value is a path.
const char* const kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-features_dir=",
                                  "-merge_control_file=", "-data_flow_trace="};

std::string absolute(const fs::path& start, const std::string& path)
{
    // An empty value stays empty; joined to start it would become the starting directory.
    if (path.empty() || fs::path(path).is_absolute()) return path;
    std::string result = (start / path).string();
    if (path.back() == '/' && result.back() != '/') result += '/';  // a prefix stays a prefix
    return result;
}

}  // namespace

void fuzzFail(const char* what)
{
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

void fuzzSetUp(int* argc, char*** argv)
{
    std::error_code ec;
    const fs::path start = fs::current_path(ec);
    if (ec) fuzzFail("cannot read the working directory");

    // Rewritten arguments live for the whole run.
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    bool hasArtifactPrefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        if (i > 0 && arg[0] != '-') {
            arg = absolute(start, arg);
        } else {
            for (const char* flag : kPathFlags) {
                const std::size_t n = std::strlen(flag);
                // Started in /work, -dict=a.txt becomes -dict=/work/a.txt.
                if (arg.compare(0, n, flag) == 0) arg = flag + absolute(start, arg.substr(n));
            }
            if (arg.compare(0, 17, "-artifact_prefix=") == 0) hasArtifactPrefix = true;
        }
        args.push_back(arg);
    }
    // libFuzzer puts the prefix straight before the file name, hence the closing slash.
    if (!hasArtifactPrefix) args.push_back("-artifact_prefix=" + start.string() + "/");
    // Pointers are taken only once args is complete, since growing it can move the strings.
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();

    std::string pattern = (fs::temp_directory_path(ec) / "quavermill-fuzz-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real folder name.
    if (ec || !mkdtemp(pattern.data())) fuzzFail("cannot make a temporary folder");
    gFolder = pattern;
    std::atexit(removeFolder);
    fs::current_path(gFolder, ec);
    if (ec) fuzzFail("cannot enter the temporary folder");
}

void fuzzWriteFile(const char* path, const std::uint8_t* data, std::size_t size)
{
    const fs::path p(path);
    std::error_code ec;
    // The error code is not checked here: if the folder is missing, fopen fails and reports it.
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::FILE* file = std::fopen(path, "wb");
    if (!file) fuzzFail("cannot write the input file");
    const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    // fclose flushes buffered bytes, so a write error may show only here.
    if (std::fclose(file) != 0 || !ok) fuzzFail("cannot write the input file");
}
