#include "config/cc_mappings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "files/atomic_file.h"
#include "files/file_reader.h"
#include "midi/controller.h"

namespace {

constexpr const char* kConfigDir = "config";
constexpr int kPathSize = 160;

bool keptInName(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

void mappingPath(const char* deviceName, char (&path)[kPathSize])
{
    char safe[kSanitizedNameSize];
    configSanitizeName(deviceName, safe, sizeof safe);
    std::snprintf(path, sizeof path, "config/cc_%s.cfg", safe);
}

struct Records {
    const CcMappingRecord* data;
    int count;
};

int writeRecords(std::FILE* file, void* user)
{
    const auto* records = static_cast<const Records*>(user);
    for (int i = 0; i < records->count; ++i) {
        const CcMappingRecord& r = records->data[i];
        if (std::fprintf(file, "%d %d %f %f\n", r.cc, r.controlId, static_cast<double>(r.min),
                         static_cast<double>(r.max)) < 0) {
            return 0;
        }
    }
    return 1;
}

// Creates the config folder (one level; the write reports a real failure).
void makeConfigFolder()
{
    std::error_code ec;
    std::filesystem::create_directory(kConfigDir, ec);
}

// An exclusive lock on the config folder for as long as the object lives,
// shared with every process of the program (flock on the folder itself: the
// files in it are replaced by renames, the folder stays). A save that cannot
// have it within a few seconds goes ahead without it, since a stuck process
// must not keep this one from saving at all.
class ConfigFolderLock {
public:
    ConfigFolderLock()
    {
        fd_ = open(kConfigDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
        }
        close(fd_);
        fd_ = -1;
    }
    ~ConfigFolderLock()
    {
        if (fd_ >= 0) close(fd_);  // closing lets go of the lock
    }
    ConfigFolderLock(const ConfigFolderLock&) = delete;
    ConfigFolderLock& operator=(const ConfigFolderLock&) = delete;

private:
    static constexpr int kAttempts = 600;
    static constexpr int kPauseMs = 5;
    int fd_ = -1;
};

// A mapping file holds at most 128 short lines; reading stops after this
// much text, so a huge file cannot take the memory or hold up a connection.
constexpr std::size_t kMaxMappingFileBytes = 1024 * 1024;

// The numbers are read one after another as "%d %d %f %f" reads them: white
// space of any kind (line ends included) before each, then the longest number
// there. strtol and strtof are used instead of the scanf family because they
// tell an overflowing number from a large one.
bool readInt(const char*& p, long& value, bool& fits)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtol(p, &end, 10);
    if (end == p) return false;
    fits = errno != ERANGE && value >= INT_MIN && value <= INT_MAX;
    p = end;
    return true;
}

bool readFloat(const char*& p, float& value)
{
    char* end = nullptr;
    value = std::strtof(p, &end);  // an overflow gives an infinity, caught below
    if (end == p) return false;
    p = end;
    return true;
}

// True when every controller value 0..127 gives a finite parameter value.
bool scalesFinitely(float min, float max)
{
    if (!std::isfinite(min) || !std::isfinite(max)) return false;
    for (unsigned int v = 0; v <= 127; ++v) {
        if (!std::isfinite(midiControllerValue(v, min, max))) return false;
    }
    return true;
}

enum class Group { Record, Skipped, End };

Group readGroup(const char*& p, CcMappingRecord& record)
{
    long cc = 0, controlId = 0;
    bool ccFits = false, idFits = false;
    float min = 0.0f, max = 0.0f;
    if (!readInt(p, cc, ccFits) || !readInt(p, controlId, idFits) || !readFloat(p, min) || !readFloat(p, max)) {
        return Group::End;
    }
    if (!ccFits || cc < 0 || cc >= kCcCount || !idFits || !scalesFinitely(min, max)) return Group::Skipped;
    record = CcMappingRecord{static_cast<int>(cc), static_cast<int>(controlId), min, max};
    return Group::Record;
}

}  // namespace

void configSanitizeName(const char* src, char* dst, int size)
{
    if (!dst || size <= 0) return;
    int n = 0;
    if (src) {
        for (; n < size - 1 && src[n] != '\0'; ++n) {
            const auto c = static_cast<unsigned char>(src[n]);
            dst[n] = keptInName(c) ? static_cast<char>(c) : '_';
        }
    }
    dst[n] = '\0';
}

int configSaveCcMappings(const char* deviceName, const CcMappingRecord* records, int count)
{
    if (count < 0) count = 0;
    if (count > kMaxCcMappingLines) count = kMaxCcMappingLines;
    if (!records && count > 0) return 0;
    makeConfigFolder();
    char path[kPathSize];
    mappingPath(deviceName, path);
    Records all{records, count};
    return configWriteFileAtomicallyWith(path, writeRecords, &all);
}

int configLoadCcMappings(const char* deviceName, CcMappingRecord* records, int capacity)
{
    if (!records || capacity <= 0) return 0;
    char path[kPathSize];
    mappingPath(deviceName, path);
    std::string text;
    if (!configReadFile(path, kMaxMappingFileBytes, &text, FileOverBound::KeepStart).ok()) return 0;

    const char* p = text.c_str();
    int stored = 0;
    while (stored < capacity) {
        CcMappingRecord record{};
        const Group group = readGroup(p, record);
        if (group == Group::End) break;
        if (group == Group::Record) records[stored++] = record;
    }
    return stored;
}

int configMergeCcMappings(const char* deviceName, const CcMappingChange* changes, int count)
{
    if (count < 0 || (!changes && count > 0)) return 0;
    makeConfigFolder();
    ConfigFolderLock lock;

    // One slot per controller: what the file says now, then the changes.
    bool bound[kCcCount] = {};
    CcMappingRecord byCc[kCcCount];
    CcMappingRecord onDisk[kMaxCcMappingLines];
    const int read = configLoadCcMappings(deviceName, onDisk, kMaxCcMappingLines);
    for (int i = 0; i < read; ++i) {
        const CcMappingRecord& r = onDisk[i];
        if (r.cc < 0 || r.cc >= kCcCount) continue;  // the reader leaves none such
        bound[r.cc] = true;
        byCc[r.cc] = r;
    }
    for (int i = 0; i < count; ++i) {
        const CcMappingChange& c = changes[i];
        if (c.record.cc < 0 || c.record.cc >= kCcCount) continue;
        bound[c.record.cc] = c.bound != 0;
        byCc[c.record.cc] = c.record;
    }

    CcMappingRecord merged[kCcCount];
    int lines = 0;
    for (int cc = 0; cc < kCcCount; ++cc) {
        if (bound[cc]) merged[lines++] = byCc[cc];
    }
    return configSaveCcMappings(deviceName, merged, lines);
}
