#pragma once
// Real files for tests: each test in a fresh working folder of its own (for
// code that reads and writes relative paths such as config/ and patches/),
// and whole files written, read back and listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "temp_dir.h"

// Writes bytes as the whole content of the file at path, creating the
// folders on the way.
void putFile(const std::filesystem::path& path, const std::string& bytes);
// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// The names of the entries directly inside folder.
std::set<std::string> filesIn(const std::filesystem::path& folder);
// Every entry below folder that is not a folder (files, links, pipes, ...),
// at any depth, as paths relative to it ("Bass/Sub Bass.json"); links to
// folders are not followed.
std::set<std::string> filesBelow(const std::filesystem::path& folder);

// A fresh temporary folder `dir` as the working directory between
// enterTempDir and leaveTempDir. For fixtures that already derive from
// another test class; other fixtures derive from InTempDir.
class TempWorkingDir {
protected:
    void enterTempDir()
    {
        ASSERT_FALSE(dir.path().empty());
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void leaveTempDir()
    {
        if (!saved_.empty()) std::filesystem::current_path(saved_);
    }

    TempDir dir;

private:
    std::filesystem::path saved_;
};

// Runs each test in a fresh working folder and returns to the previous one
// afterwards. A fixture that overrides SetUp or TearDown calls these first
// and last.
class InTempDir : public ::testing::Test, protected TempWorkingDir {
protected:
    void SetUp() override { enterTempDir(); }
    void TearDown() override { leaveTempDir(); }
};
