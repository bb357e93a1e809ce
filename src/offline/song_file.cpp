#include "offline/song_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "files/file_reader.h"

namespace {

constexpr std::uint32_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 beats a minute
// Ticks are held below this (and so are their products with a tempo, in 128
// bits): far beyond any sample that kLatestSongSample lets through.
constexpr std::uint64_t kLatestTick = std::uint64_t{1} << 60;

std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

unsigned int bigEndian16(const unsigned char* p) { return (unsigned{p[0]} << 8) | p[1]; }

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t microsPerQuarter;
};

// What the tracks hold once read: the channel messages with their tick in
// place of the sample (converted once the tempo map is whole), the tempo
// changes and the tick of the last event of any kind.
struct Parsed {
    std::vector<SongEvent>* events;
    std::vector<TempoChange> tempos;
    std::uint64_t lastTick = 0;
};

// The bytes of one track chunk, read from the front. Every read says false
// when the chunk ends first.
class TrackReader {
public:
    TrackReader(const unsigned char* data, std::size_t size) : p_(data), end_(data + size) {}

    bool atEnd() const { return p_ == end_; }
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    bool byte(unsigned int* b)
    {
        if (p_ == end_) return false;
        *b = *p_++;
        return true;
    }
    const unsigned char* skip(std::size_t n)
    {
        const unsigned char* at = p_;
        p_ += n;
        return at;
    }

private:
    const unsigned char* p_;
    const unsigned char* end_;
};

enum class VlqResult { Ok, Cut, TooLong };

// A variable-length number: seven bits a byte, most significant first, every
// byte but the last with its top bit set; four bytes at most (0x0FFFFFFF).
VlqResult readVlq(TrackReader& in, std::uint32_t* value)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned int b = 0;
        if (!in.byte(&b)) return VlqResult::Cut;
        v = (v << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            *value = v;
            return VlqResult::Ok;
        }
    }
    return VlqResult::TooLong;
}

// Data bytes of a channel message with this status.
int dataBytes(unsigned int status)
{
    const unsigned int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Reads one track chunk into parsed. Returns empty, or what is damaged.
const char* readTrack(const unsigned char* data, std::size_t size, Parsed* parsed)
{
    TrackReader in(data, size);
    std::uint64_t tick = 0;
    unsigned int running = 0;  // the status of the last channel message; 0 for none yet
    while (!in.atEnd()) {
        std::uint32_t delta = 0;
        const VlqResult d = readVlq(in, &delta);
        if (d == VlqResult::TooLong) return "bad variable-length number";
        if (d == VlqResult::Cut) return "truncated track";
        tick = std::min(tick + delta, kLatestTick);

        unsigned int first = 0;
        if (!in.byte(&first)) return "truncated track";
        if (first < 0xF0) {
            // A channel message, its status given or running on.
            unsigned int status = first;
            unsigned int data[2] = {0, 0};
            int have = 0;
            if (first < 0x80) {
                if (running == 0) return "bad status byte";
                status = running;
                data[have++] = first;
            }
            const int need = dataBytes(status);
            while (have < need) {
                if (!in.byte(&data[have])) return "truncated track";
                if (data[have] >= 0x80) return "bad data byte";
                ++have;
            }
            running = status;
            const unsigned int packed = status | (data[0] << 8) | (need > 1 ? data[1] << 16 : 0u);
            parsed->events->push_back(SongEvent{static_cast<std::int64_t>(tick), packed});
            parsed->lastTick = std::max(parsed->lastTick, tick);
            continue;
        }

        unsigned int type = 0;
        if (first == 0xFF) {
            if (!in.byte(&type)) return "truncated track";
        } else if (first != 0xF0 && first != 0xF7) {
            return "bad status byte";  // system common and real-time messages have no place in a file
        }
        // Meta and system exclusive events: a length, then that many bytes.
        std::uint32_t length = 0;
        const VlqResult l = readVlq(in, &length);
        if (l == VlqResult::TooLong) return "bad variable-length number";
        if (l == VlqResult::Cut || length > in.left()) return "truncated track";
        const unsigned char* body = in.skip(length);
        parsed->lastTick = std::max(parsed->lastTick, tick);
        if (first != 0xFF) continue;
        if (type == 0x2F) return nullptr;  // end of track: what follows is not played
        if (type == 0x51) {
            if (length != 3) return "bad tempo";
            const std::uint32_t micros = (std::uint32_t{body[0]} << 16) | (std::uint32_t{body[1]} << 8) | body[2];
            if (micros == 0) return "bad tempo";
            parsed->tempos.push_back(TempoChange{tick, micros});
        }
    }
    return nullptr;
}

// Converts ticks to output samples through the tempo map.
class TempoMap {
public:
    TempoMap(std::vector<TempoChange> changes, unsigned int ticksPerQuarter, double sampleRate)
        : changes_(std::move(changes)),
          unitsPerSecond_(static_cast<unsigned __int128>(ticksPerQuarter) * 1000000u),
          sampleRate_(sampleRate)
    {
        // In tick order; at one tick, the last change read is the one that holds.
        std::stable_sort(changes_.begin(), changes_.end(),
                         [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    }

    // The sample of tick. Ticks must come in ascending order.
    std::int64_t sampleOf(std::uint64_t tick)
    {
        while (next_ < changes_.size() && changes_[next_].tick <= tick) {
            advanceTo(changes_[next_].tick);
            tempo_ = changes_[next_].microsPerQuarter;
            ++next_;
        }
        advanceTo(tick);
        // units_ is microseconds times ticks per quarter note since the
        // start: whole seconds, then the fraction of one, so that every
        // product stays exact in a double.
        const unsigned __int128 seconds = units_ / unitsPerSecond_;
        const unsigned __int128 rest = units_ % unitsPerSecond_;
        const double limit = static_cast<double>(kLatestSongSample);
        if (static_cast<double>(seconds) * sampleRate_ >= limit) return kLatestSongSample;
        const double fraction = static_cast<double>(rest) * sampleRate_ / static_cast<double>(unitsPerSecond_);
        const double sample = static_cast<double>(seconds) * sampleRate_ + std::round(fraction);
        if (!(sample < limit)) return kLatestSongSample;
        return sample > 0.0 ? static_cast<std::int64_t>(sample) : 0;
    }

private:
    void advanceTo(std::uint64_t tick)
    {
        units_ += static_cast<unsigned __int128>(tick - tick_) * tempo_;
        tick_ = tick;
    }

    std::vector<TempoChange> changes_;
    unsigned __int128 unitsPerSecond_;
    double sampleRate_;
    std::size_t next_ = 0;
    std::uint64_t tick_ = 0;
    std::uint32_t tempo_ = kDefaultTempo;
    unsigned __int128 units_ = 0;
};

bool refuse(Song* song, std::string* problem, const std::string& why)
{
    song->events.clear();
    song->lengthSamples = 0;
    *problem = why;
    return false;
}

}  // namespace

bool songParse(const unsigned char* bytes, std::size_t length, double sampleRate, Song* song, std::string* problem)
{
    song->events.clear();
    song->lengthSamples = 0;
    if (!bytes || length < 14 || std::memcmp(bytes, "MThd", 4) != 0) {
        return refuse(song, problem, "not a Standard MIDI File");
    }
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0) return refuse(song, problem, "bad sample rate");
    const std::uint32_t headerLength = bigEndian32(bytes + 4);
    const unsigned int format = bigEndian16(bytes + 8);
    const unsigned int declaredTracks = bigEndian16(bytes + 10);
    const unsigned int division = bigEndian16(bytes + 12);
    if (headerLength < 6 || headerLength > length - 8 || format > 2) {
        return refuse(song, problem, "damaged MIDI file: bad header");
    }
    if (division & 0x8000) return refuse(song, problem, "uses SMPTE time code timing, which is not supported");
    if (division == 0) return refuse(song, problem, "damaged MIDI file: bad header");

    // Every chunk must be whole; the tracks the header declares are read.
    Parsed parsed;
    parsed.events = &song->events;
    unsigned int tracks = 0;
    std::size_t at = 8 + static_cast<std::size_t>(headerLength);
    while (length - at >= 8) {
        const unsigned char* chunk = bytes + at;
        const std::uint32_t size = bigEndian32(chunk + 4);
        if (size > length - at - 8) return refuse(song, problem, "damaged MIDI file: truncated");
        if (std::memcmp(chunk, "MTrk", 4) == 0) {
            if (tracks < declaredTracks) {
                if (const char* damage = readTrack(chunk + 8, size, &parsed)) {
                    return refuse(song, problem, std::string("damaged MIDI file: ") + damage);
                }
            }
            ++tracks;
        }
        at += 8 + static_cast<std::size_t>(size);
    }
    if (tracks == 0 || declaredTracks == 0) return refuse(song, problem, "damaged MIDI file: no track");
    if (tracks < declaredTracks) return refuse(song, problem, "damaged MIDI file: tracks missing");

    // The tracks' messages in time order, earlier tracks first at equal
    // times; their ticks become samples.
    std::stable_sort(song->events.begin(), song->events.end(),
                     [](const SongEvent& a, const SongEvent& b) { return a.sample < b.sample; });
    TempoMap map(std::move(parsed.tempos), division, sampleRate);
    for (SongEvent& e : song->events) e.sample = map.sampleOf(static_cast<std::uint64_t>(e.sample));
    song->lengthSamples = map.sampleOf(parsed.lastTick);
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
