#include "config/last_device.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "files/atomic_file.h"
#include "files/file_reader.h"

namespace {

constexpr const char* kConfigDir = "config";
constexpr const char* kLastDevicePath = "config/last_device.txt";

}  // namespace

int configSaveLastDevice(const char* name)
{
    if (!name) return 0;
    // One level, result ignored: the write below reports the real failure.
    std::error_code ec;
    std::filesystem::create_directory(kConfigDir, ec);
    const std::string line = std::string(name) + "\n";
    return configWriteFileAtomically(kLastDevicePath, line.data(), line.size());
}

int configLoadLastDevice(char* buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    // The first line, as far as the buffer holds it.
    std::string text;
    const auto room = static_cast<std::size_t>(size - 1);
    if (!configReadFile(kLastDevicePath, room, &text, FileOverBound::KeepStart).ok()) return 0;
    const std::size_t lineEnd = text.find('\n');
    const std::size_t taken = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
    std::memcpy(buffer, text.data(), taken);
    buffer[taken] = '\0';
    // The file may come from a system that ends lines with CR LF.
    std::size_t n = std::strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n') {
        buffer[--n] = '\0';
        if (n > 0 && buffer[n - 1] == '\r') buffer[--n] = '\0';
    }
    return n > 0 ? 1 : 0;
}
