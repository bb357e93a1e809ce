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

#include "fuzz_support.h"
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

struct Reader {
    const char* path;  // where the input is written
    void (*read)();
};

const Reader kReaders[] = {
    {kFavoritesPath, readFavorites},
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
