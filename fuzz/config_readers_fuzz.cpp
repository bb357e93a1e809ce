// The readers of the small settings files on arbitrary bytes: every input is
// written as each reader's file in turn and read back with that reader.
//
// Each reader fills an array allocated with exactly the capacity it is given,
// so AddressSanitizer sees any write past the end, and its result is checked
// against what it promises. A further reader joins by one function and one
// line in kReaders.
#include <cstdint>
#include <cstring>
#include <memory>

#include <cmath>

#include "config/cc_mappings.h"
#include "config/last_device.h"
#include "fuzz_support.h"
#include "midi/midi.h"
#include "patch/patch_library.h"

namespace {

// Favourites: at most capacity names, each non-empty, zero-terminated in its
// slot, without line ends.
void readFavorites()
{
    for (int capacity : {kMaxFavorites, 3}) {
        std::unique_ptr<char[][kPatchNameSize]> names(new char[capacity][kPatchNameSize]);
        const int count = patchLoadFavs(names.get(), capacity);
        FUZZ_CHECK(count >= 0 && count <= capacity);
        for (int i = 0; i < count; ++i) {
            const std::size_t n = strnlen(names[i], kPatchNameSize);
            FUZZ_CHECK(n > 0 && n < kPatchNameSize);
            FUZZ_CHECK(!std::memchr(names[i], '\n', n));
            FUZZ_CHECK(names[i][n - 1] != '\r');
        }
    }
}

// Controller mappings: at most capacity records, each with a controller
// number 0..127 and a range that scales every controller value to a finite
// number, so nothing a file holds can reach the engine as garbage.
void readCcMappings()
{
    for (int capacity : {kMaxCcMappingLines, 2}) {
        std::unique_ptr<CcMappingRecord[]> records(new CcMappingRecord[capacity]);
        const int count = configLoadCcMappings("Fuzz Device", records.get(), capacity);
        FUZZ_CHECK(count >= 0 && count <= capacity);
        for (int i = 0; i < count; ++i) {
            const CcMappingRecord& r = records[i];
            FUZZ_CHECK(r.cc >= 0 && r.cc <= 127);
            for (unsigned int v : {0u, 1u, 64u, 126u, 127u}) {
                FUZZ_CHECK(std::isfinite(midiControllerValue(v, r.min, r.max)));
            }
        }
    }
}

// The remembered input: a name without line ends that fits the buffer, and
// nothing written past it.
void readLastDevice()
{
    for (int size : {128, 5, 1}) {
        std::unique_ptr<char[]> buffer(new char[size]);
        const int got = configLoadLastDevice(buffer.get(), size);
        const std::size_t n = strnlen(buffer.get(), static_cast<std::size_t>(size));
        FUZZ_CHECK(n < static_cast<std::size_t>(size));
        FUZZ_CHECK(got == (n > 0 ? 1 : 0));
        FUZZ_CHECK(!std::memchr(buffer.get(), '\n', n));
    }
}

struct Reader {
    const char* path;  // where the input is written
    void (*read)();
};

const Reader kReaders[] = {
    {kFavoritesPath, readFavorites},
    {"config/cc_Fuzz_Device.cfg", readCcMappings},
    {"config/last_device.txt", readLastDevice},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const Reader& r : kReaders) {
        fuzzWriteFile(r.path, data, size);
        r.read();
    }
    return 0;
}
