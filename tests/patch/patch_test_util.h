#pragma once
// Helpers shared by the patch tests: a fresh working folder per test and file
// contents in and out (test_files.h), a child process that meets a full disk
// (file_size_limit.h), and text edits for variants of a patch file.
#include <filesystem>
#include <string>

#include "file_size_limit.h"
#include "test_files.h"

namespace patchtest {

namespace fs = std::filesystem;

inline std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace patchtest
