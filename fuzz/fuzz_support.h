#pragma once
// What the fuzz targets share: a private working folder (the readers use
// paths relative to the working directory), writing the fuzzer's bytes as a
// file, and a failed check that libFuzzer reports as a crash together with
// the input that caused it.
#include <cstddef>
#include <cstdint>

// For LLVMFuzzerInitialize: makes a fresh folder under the system's
// temporary folder (removed again at a normal exit) the working directory.
// libFuzzer reads its arguments after this call, so the paths in them
// (corpus folders and files, -artifact_prefix, -dict, -exact_artifact_path)
// are made absolute first, and crash files go to the starting directory as
// usual when no -artifact_prefix is given. Aborts when it cannot.
void fuzzSetUp(int* argc, char*** argv);

// Writes size bytes to path (relative to the working folder), creating its
// folder first. Aborts when it cannot.
void fuzzWriteFile(const char* path, const std::uint8_t* data, std::size_t size);

// Reports what and aborts.
[[noreturn]] void fuzzFail(const char* what);

#define FUZZ_CHECK(condition)                                    \
    do {                                                         \
        if (!(condition)) fuzzFail("check failed: " #condition); \
    } while (0)
