/*
 * Builds the new file beside the old one and swaps it in by a rename as the last step. The ok flag
 * carries the first failure through: later steps are skipped, but the stream is still closed and
 * the temporary removed. The byte version passes its own writer to the same routine.
 */
#include "config/atomic_file.h"

#include <filesystem>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

int configWriteFileAtomicallyWith(const char* path, ConfigFileWriter writer, void* user)
{
    if (!path || !*path || !writer) return 0;
    const std::string temp = std::string(path) + ".tmp";

    std::FILE* file = std::fopen(temp.c_str(), "w");
    if (!file) return 0;
    bool ok = writer(file, user) != 0;
    ok = ok && !std::ferror(file) && std::fflush(file) == 0;
#ifndef _WIN32
    // On the disk before the rename, so that a crash cannot leave an empty
    // file under the old name.
    ok = ok && fsync(fileno(file)) == 0;
#endif
    // Closes even after a failure, and before the rename, because fclose can still report a failed
    // write.
    if (std::fclose(file) != 0) ok = false;

    if (ok) {
        std::error_code ec;
        std::filesystem::rename(temp, path, ec);  // replaces the old file
        ok = !ec;
    }
    if (!ok) std::remove(temp.c_str());
    return ok ? 1 : 0;
}

namespace {

struct Bytes {
    const char* data;
    std::size_t length;
};

int writeBytes(std::FILE* file, void* user)
{
    const auto* bytes = static_cast<const Bytes*>(user);
    // With length 0 data may be null, so fwrite is not called.
    return bytes->length == 0 || std::fwrite(bytes->data, 1, bytes->length, file) == bytes->length;
}

}  // namespace

int configWriteFileAtomically(const char* path, const char* data, std::size_t length)
{
    if (!data && length > 0) return 0;
    Bytes bytes{data, length};
    return configWriteFileAtomicallyWith(path, writeBytes, &bytes);
}
