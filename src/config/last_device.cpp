#include "config/last_device.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "config/atomic_file.h"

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
    std::FILE* file = std::fopen(kLastDevicePath, "r");
    if (!file) return 0;
    const bool got = std::fgets(buffer, size, file) != nullptr;
    std::fclose(file);
    if (!got) {
        buffer[0] = '\0';
        return 0;
    }
    // The file may come from a system that ends lines with CR LF.
    std::size_t n = std::strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n') {
        buffer[--n] = '\0';
        if (n > 0 && buffer[n - 1] == '\r') buffer[--n] = '\0';
    }
    return n > 0 ? 1 : 0;
}
