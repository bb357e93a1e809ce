#include "offline/song_file.h"

// libsmf includes glib inside its extern "C" block; glib comes first so that
// its C++ parts are seen as C++.
#include <glib.h>
#include <smf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "config/file_reader.h"

namespace {

std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void putBigEndian32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The file rebuilt for libsmf from its chunks (each an id and a length):
// the header, then every track chunk, each ending with an end-of-track
// event (one is added where the track has none, since libsmf cannot read a
// track without it). Chunks of other kinds, which readers skip, are left out
// (libsmf would count them as damaged tracks). Returns an empty string when
// the file is not made of whole chunks.
std::string rebuiltForLibsmf(const unsigned char* bytes, std::size_t length, std::string* problem)
{
    const std::uint32_t headerLength = bigEndian32(bytes + 4);
    if (headerLength < 6 || headerLength > length - 8) {
        *problem = "damaged MIDI file: bad header";
        return {};
    }
    const int declaredTracks = (bytes[10] << 8) | bytes[11];
    if (bytes[12] & 0x80) {
        *problem = "uses SMPTE time code timing, which is not supported";
        return {};
    }

    std::string out(reinterpret_cast<const char*>(bytes), 14);
    putBigEndian32(reinterpret_cast<unsigned char*>(out.data()) + 4, 6);
    static const unsigned char kEndOfTrack[4] = {0x00, 0xFF, 0x2F, 0x00};
    int tracks = 0;
    std::size_t at = 8 + static_cast<std::size_t>(headerLength);
    while (length - at >= 8) {
        const unsigned char* chunk = bytes + at;
        const std::uint32_t size = bigEndian32(chunk + 4);
        if (size > length - at - 8) {
            *problem = "damaged MIDI file: truncated";
            return {};
        }
        if (std::memcmp(chunk, "MTrk", 4) == 0) {
            const bool ended = size >= 3 && chunk[8 + size - 3] == 0xFF && chunk[8 + size - 2] == 0x2F &&
                               chunk[8 + size - 1] == 0x00;
            const std::uint32_t newSize = ended ? size : size + 4;
            unsigned char header[8];
            std::memcpy(header, "MTrk", 4);
            putBigEndian32(header + 4, newSize);
            out.append(reinterpret_cast<const char*>(header), 8);
            out.append(reinterpret_cast<const char*>(chunk + 8), size);
            if (!ended) out.append(reinterpret_cast<const char*>(kEndOfTrack), 4);
            ++tracks;
        }
        at += 8 + static_cast<std::size_t>(size);
    }
    if (tracks == 0 || tracks < declaredTracks) {
        *problem = tracks == 0 ? "damaged MIDI file: no track" : "damaged MIDI file: tracks missing";
        return {};
    }
    // Extra tracks beyond the declared number are not played.
    if (tracks > declaredTracks) tracks = declaredTracks;
    unsigned char* count = reinterpret_cast<unsigned char*>(out.data()) + 10;
    count[0] = static_cast<unsigned char>(tracks >> 8);
    count[1] = static_cast<unsigned char>(tracks);
    return out;
}

// libsmf reports what it finds wrong through glib's log at the critical
// level, and goes on with whatever it could read; the first such report
// makes the file damaged. Nothing reaches standard error.
struct LibsmfReports {
    std::string first;
    bool any = false;
};

void recordLibsmfReport(const gchar*, GLogLevelFlags level, const gchar* message, gpointer user)
{
    auto* reports = static_cast<LibsmfReports*>(user);
    if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) == 0 || reports->any) return;
    reports->any = true;
    std::string text = message ? message : "";
    for (const char* prefix : {"SMF error: ", "SMF warning: "}) {
        if (text.rfind(prefix, 0) == 0) text.erase(0, std::strlen(prefix));
    }
    while (!text.empty() && (text.back() == '.' || text.back() == '\n')) text.pop_back();
    reports->first = text;
}

void ignoreLibsmfReport(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

struct SmfDeleter {
    void operator()(smf_t* smf) const { smf_delete(smf); }
};
using SmfPtr = std::unique_ptr<smf_t, SmfDeleter>;

SmfPtr parseWithLibsmf(const std::string& file, LibsmfReports* reports)
{
    const GLogFunc saved = g_log_set_default_handler(recordLibsmfReport, reports);
    SmfPtr smf(smf_load_from_memory(file.data(), static_cast<int>(file.size())));
    g_log_set_default_handler(saved, nullptr);
    return smf;
}

// Whether libsmf gets through the file without aborting: it stops the
// process on an assertion for some damaged files. A child process tries
// first, with its standard error closed.
bool libsmfSurvives(const std::string& file)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return true;  // no child to spare: take the chance
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        g_log_set_default_handler(ignoreLibsmfReport, nullptr);
        smf_t* smf = smf_load_from_memory(file.data(), static_cast<int>(file.size()));
        if (smf) {
            smf_rewind(smf);
            while (smf_get_next_event(smf)) {
            }
            if (smf_get_length_seconds(smf) < 0.0) _exit(0);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return true;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::int64_t sampleAt(double seconds, double sampleRate)
{
    return static_cast<std::int64_t>(std::llround(seconds * sampleRate));
}

}  // namespace

bool songParse(const unsigned char* bytes, std::size_t length, double sampleRate, Song* song, std::string* problem)
{
    song->events.clear();
    song->lengthSamples = 0;
    if (length < 14 || std::memcmp(bytes, "MThd", 4) != 0) {
        *problem = "not a Standard MIDI File";
        return false;
    }
    const std::string file = rebuiltForLibsmf(bytes, length, problem);
    if (file.empty()) return false;
    if (file.size() > static_cast<std::size_t>(INT32_MAX)) {
        *problem = "too large for a MIDI file";
        return false;
    }
    if (!libsmfSurvives(file)) {
        *problem = "damaged MIDI file";
        return false;
    }
    LibsmfReports reports;
    SmfPtr smf = parseWithLibsmf(file, &reports);
    if (!smf || reports.any) {
        *problem = "damaged MIDI file";
        if (!reports.first.empty()) *problem += ": " + reports.first;
        return false;
    }

    // smf_get_next_event merges the tracks in time order once rewound (a song
    // loaded from memory is not); time_seconds already follows every tempo
    // change up to the event.
    smf_rewind(smf.get());
    const GLogFunc saved = g_log_set_default_handler(recordLibsmfReport, &reports);
    double last = 0.0;
    while (smf_event_t* event = smf_get_next_event(smf.get())) {
        const double seconds = event->time_seconds;
        if (!std::isfinite(seconds) || seconds < 0.0) {
            reports.any = true;
            break;
        }
        if (seconds > last) last = seconds;
        const int n = event->midi_buffer_length;
        if (n < 1 || n > 3 || !event->midi_buffer) continue;
        const unsigned int status = event->midi_buffer[0];
        if (status < 0x80 || status >= 0xF0) continue;  // meta events, system exclusive, system messages
        unsigned int packed = status;
        if (n > 1) packed |= static_cast<unsigned int>(event->midi_buffer[1] & 0x7F) << 8;
        if (n > 2) packed |= static_cast<unsigned int>(event->midi_buffer[2] & 0x7F) << 16;
        song->events.push_back(SongEvent{sampleAt(seconds, sampleRate), packed});
    }
    g_log_set_default_handler(saved, nullptr);
    if (reports.any) {
        song->events.clear();
        *problem = "damaged MIDI file";
        if (!reports.first.empty()) *problem += ": " + reports.first;
        return false;
    }
    const double length_ = smf_get_length_seconds(smf.get());
    if (std::isfinite(length_) && length_ > last) last = length_;
    song->lengthSamples = sampleAt(last, sampleRate);
    return true;
}

bool songLoad(const char* path, double sampleRate, Song* song, std::string* problem)
{
    song->events.clear();
    song->lengthSamples = 0;
    std::string bytes;
    const FileReadResult read = configReadFile(path, kMaxSongFileBytes, &bytes);
    switch (read.status) {
    case FileReadStatus::Read: break;
    case FileReadStatus::NotRegular:
        *problem = read.folder ? "is a folder, not a MIDI file" : "not a regular file";
        return false;
    case FileReadStatus::TooLarge: *problem = "too large for a MIDI file"; return false;
    case FileReadStatus::Missing:
    case FileReadStatus::Unreadable: *problem = configFileReadReason(read); return false;
    }
    return songParse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sampleRate, song, problem);
}
