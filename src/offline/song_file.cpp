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

// One event of a track as read: its tick and what it is. value is the
// packed message or the tempo in microseconds per quarter note.
enum class TrackEventKind { Message, Tempo, Other, End };

struct TrackEvent {
    std::uint64_t tick;
    TrackEventKind kind;
    std::uint32_t value;
};

// Data bytes of a channel message with this status.
int dataBytes(unsigned int status)
{
    const unsigned int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// The events of one track chunk, read from the front with the state that
// carries from one to the next (the tick, the running status).
class TrackReader {
public:
    TrackReader(const unsigned char* data, std::size_t size) : p_(data), end_(data + size) {}

    bool atEnd() const { return p_ == end_; }
    const unsigned char* position() const { return p_; }

    // Reads the next event. Returns empty, or what is damaged.
    const char* next(TrackEvent* e)
    {
        // Most events first: a delta time of one byte and a channel message,
        // read whole without looking for the chunk's end at every byte.
        // Anything else, damage included, is read the long way.
        if (end_ - p_ >= 4 && p_[0] < 0x80) {
            const unsigned int first = p_[1];
            const bool runs = first < 0x80;
            const unsigned int status = runs ? running_ : first;
            if (status >= 0x80 && status < 0xF0) {
                const int need = dataBytes(status);
                const unsigned char* data = p_ + (runs ? 1 : 2);
                const unsigned int data1 = need > 1 ? data[1] : 0u;
                if (data[0] < 0x80 && data1 < 0x80) {
                    tick_ = std::min(tick_ + p_[0], kLatestTick);
                    running_ = status;
                    p_ = data + need;
                    e->tick = tick_;
                    e->kind = TrackEventKind::Message;
                    e->value = status | (unsigned{data[0]} << 8) | (data1 << 16);
                    return nullptr;
                }
            }
        }
        return nextAnyEvent(e);
    }

private:
    enum class VlqResult { Ok, Cut, TooLong };

    // Any event, every byte looked for within the chunk. Kept apart, so
    // that the common case above stays small enough to be inlined.
    __attribute__((noinline)) const char* nextAnyEvent(TrackEvent* e)
    {
        std::uint32_t delta = 0;
        const VlqResult d = readVlq(&delta);
        if (d == VlqResult::TooLong) return "bad variable-length number";
        if (d == VlqResult::Cut) return "truncated track";
        tick_ = std::min(tick_ + delta, kLatestTick);
        e->tick = tick_;

        unsigned int first = 0;
        if (!byte(&first)) return "truncated track";
        if (first < 0xF0) {
            // A channel message, its status given or running on.
            unsigned int status = first;
            unsigned int data[2] = {0, 0};
            int have = 0;
            if (first < 0x80) {
                if (running_ == 0) return "bad status byte";
                status = running_;
                data[have++] = first;
            }
            const int need = dataBytes(status);
            while (have < need) {
                if (!byte(&data[have])) return "truncated track";
                if (data[have] >= 0x80) return "bad data byte";
                ++have;
            }
            running_ = status;
            e->kind = TrackEventKind::Message;
            e->value = status | (data[0] << 8) | (need > 1 ? data[1] << 16 : 0u);
            return nullptr;
        }

        unsigned int type = 0;
        if (first == 0xFF) {
            if (!byte(&type)) return "truncated track";
        } else if (first != 0xF0 && first != 0xF7) {
            return "bad status byte";  // system common and real-time messages have no place in a file
        }
        // Meta and system exclusive events: a length, then that many bytes.
        std::uint32_t length = 0;
        const VlqResult l = readVlq(&length);
        if (l == VlqResult::TooLong) return "bad variable-length number";
        if (l == VlqResult::Cut || length > static_cast<std::size_t>(end_ - p_)) return "truncated track";
        const unsigned char* body = p_;
        p_ += length;
        e->kind = TrackEventKind::Other;
        e->value = 0;
        if (first != 0xFF) return nullptr;
        if (type == 0x2F) {
            e->kind = TrackEventKind::End;  // what follows is not played
        } else if (type == 0x51) {
            if (length != 3) return "bad tempo";
            const std::uint32_t micros = (std::uint32_t{body[0]} << 16) | (std::uint32_t{body[1]} << 8) | body[2];
            if (micros == 0) return "bad tempo";
            e->kind = TrackEventKind::Tempo;
            e->value = micros;
        }
        return nullptr;
    }

    bool byte(unsigned int* b)
    {
        if (p_ == end_) return false;
        *b = *p_++;
        return true;
    }

    // A variable-length number: seven bits a byte, most significant first,
    // every byte but the last with its top bit set; four bytes at most
    // (0x0FFFFFFF).
    VlqResult readVlq(std::uint32_t* value)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            unsigned int b = 0;
            if (!byte(&b)) return VlqResult::Cut;
            v = (v << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) {
                *value = v;
                return VlqResult::Ok;
            }
        }
        return VlqResult::TooLong;
    }

    const unsigned char* p_;
    const unsigned char* end_;
    std::uint64_t tick_ = 0;
    unsigned int running_ = 0;  // the status of the last channel message; 0 for none yet
};

// Checks one track chunk, at offset in song's bytes, to its end of track
// and notes it in song when it holds a message or a tempo change; lastTick
// takes the tick of its last event. Returns empty, or what is damaged.
const char* checkTrack(SongFile* song, std::size_t offset, std::size_t size, std::uint64_t* lastTick)
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(song->bytes.data()) + offset;
    TrackReader in(data, size);
    SongTrack track{offset, size, false, false};
    while (!in.atEnd()) {
        TrackEvent e{};
        if (const char* damage = in.next(&e)) return damage;
        *lastTick = std::max(*lastTick, e.tick);
        if (e.kind == TrackEventKind::Message) track.messages = true;
        if (e.kind == TrackEventKind::Tempo) track.tempos = true;
        if (e.kind == TrackEventKind::End) break;
    }
    track.size = static_cast<std::size_t>(in.position() - data);
    if (track.messages || track.tempos) song->tracks.push_back(track);
    return nullptr;
}

// The events of one kind from all the tracks that hold it, merged in tick
// order, the earlier track first at one tick (and within a track, in the
// order they are written). Each track's cursor holds its next event; a
// tournament of their ticks keeps the earliest as the winner, and each
// match the winner took part in is played again when its cursor moves on
// (the same number of matches every time, so no branch goes astray). The
// tracks were checked whole, so no damage is met.
class TrackMerge {
public:
    TrackMerge(const SongFile& song, TrackEventKind kind) : kind_(kind)
    {
        const auto holds = [kind](const SongTrack& t) { return kind == TrackEventKind::Message ? t.messages : t.tempos; };
        cursors_.reserve(static_cast<std::size_t>(std::count_if(song.tracks.begin(), song.tracks.end(), holds)));
        const auto* bytes = reinterpret_cast<const unsigned char*>(song.bytes.data());
        for (const SongTrack& t : song.tracks) {
            if (!holds(t)) continue;
            Cursor c{TrackReader(bytes + t.offset, t.size), {}};
            if (advance(&c)) cursors_.push_back(c);
        }
        while (leaves_ < cursors_.size()) leaves_ *= 2;
        losers_.assign(leaves_, kNone);
        winner_ = play(1);
    }

    // The next event, or false once all are taken.
    bool next(TrackEvent* e)
    {
        if (winner_ == kNone) return false;
        const std::size_t i = cursorOf(winner_);
        Cursor& c = cursors_[i];
        *e = c.ahead;
        Key moving = advance(&c) ? keyOf(c.ahead.tick, i) : kNone;
        for (std::size_t node = (leaves_ + i) / 2; node > 0; node /= 2) {
            const Key loser = losers_[node];
            const bool lost = loser < moving;
            losers_[node] = lost ? moving : loser;
            moving = lost ? loser : moving;
        }
        winner_ = moving;
        return true;
    }

private:
    struct Cursor {
        TrackReader in;
        TrackEvent ahead;  // the track's next event of the kind
    };

    // A cursor's next tick above its number (the cursors are numbered in
    // track order): one comparison orders by tick, then by track. kNone,
    // after every other, stands for a track with nothing left.
    using Key = unsigned __int128;
    static constexpr Key kNone = ~Key{0};
    static Key keyOf(std::uint64_t tick, std::size_t cursor) { return (Key{tick} << 32) | cursor; }
    static std::size_t cursorOf(Key key) { return static_cast<std::uint32_t>(key); }

    // The winner below node (the leaves are nodes leaves_ on), each match's
    // loser kept at its node.
    Key play(std::size_t node)
    {
        if (node >= leaves_) {
            const std::size_t i = node - leaves_;
            return i < cursors_.size() ? keyOf(cursors_[i].ahead.tick, i) : kNone;
        }
        const Key a = play(2 * node), b = play(2 * node + 1);
        losers_[node] = a < b ? b : a;
        return a < b ? a : b;
    }

    // Reads c's next event of the kind; false at the end of its track.
    bool advance(Cursor* c) const
    {
        while (!c->in.atEnd()) {
            if (c->in.next(&c->ahead) || c->ahead.kind == TrackEventKind::End) return false;
            if (c->ahead.kind == kind_) return true;
        }
        return false;
    }

    TrackEventKind kind_;
    std::vector<Cursor> cursors_;
    std::size_t leaves_ = 1;   // a power of two, at least one for each cursor
    std::vector<Key> losers_;  // of the match at each node from 1 on
    Key winner_ = kNone;
};

// Converts ticks to output samples through the song's tempo changes, taken
// from its tracks as the ticks reach them.
class TempoMap {
public:
    explicit TempoMap(const SongFile& song)
        : changes_(song, TrackEventKind::Tempo),
          unitsPerSecond_(static_cast<unsigned __int128>(song.ticksPerQuarter) * 1000000u),
          sampleRate_(song.sampleRate)
    {
        pending_ = changes_.next(&change_);
    }

    // The sample of tick. Ticks must come in ascending order.
    std::int64_t sampleOf(std::uint64_t tick)
    {
        // Messages at one tick (chords, tracks side by side) share a sample.
        if (known_ && tick == knownTick_) return knownSample_;
        knownTick_ = tick;
        knownSample_ = convert(tick);
        known_ = true;
        return knownSample_;
    }

private:
    std::int64_t convert(std::uint64_t tick)
    {
        // In tick order; at one tick, the last change read is the one that holds.
        while (pending_ && change_.tick <= tick) {
            advanceTo(change_.tick);
            tempo_ = change_.value;
            pending_ = changes_.next(&change_);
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

    void advanceTo(std::uint64_t tick)
    {
        units_ += static_cast<unsigned __int128>(tick - tick_) * tempo_;
        tick_ = tick;
    }

    TrackMerge changes_;
    TrackEvent change_{};  // the next change, while pending_
    bool pending_ = false;
    unsigned __int128 unitsPerSecond_;
    double sampleRate_;
    std::uint64_t tick_ = 0;
    std::uint32_t tempo_ = kDefaultTempo;
    unsigned __int128 units_ = 0;
    bool known_ = false;  // whether knownSample_ is the sample of knownTick_
    std::uint64_t knownTick_ = 0;
    std::int64_t knownSample_ = 0;
};

bool refuse(SongFile* song, std::string* problem, const std::string& why)
{
    *song = SongFile();
    *problem = why;
    return false;
}

// Reads the file whose bytes song holds.
bool parseBytes(double sampleRate, SongFile* song, std::string* problem)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(song->bytes.data());
    const std::size_t length = song->bytes.size();
    if (length < 14 || std::memcmp(bytes, "MThd", 4) != 0) return refuse(song, problem, "not a Standard MIDI File");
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
    std::uint64_t lastTick = 0;
    unsigned int tracks = 0;
    std::size_t at = 8 + static_cast<std::size_t>(headerLength);
    while (length - at >= 8) {
        const unsigned char* chunk = bytes + at;
        const std::uint32_t size = bigEndian32(chunk + 4);
        if (size > length - at - 8) return refuse(song, problem, "damaged MIDI file: truncated");
        if (std::memcmp(chunk, "MTrk", 4) == 0) {
            if (tracks < declaredTracks) {
                if (const char* damage = checkTrack(song, at + 8, size, &lastTick)) {
                    return refuse(song, problem, std::string("damaged MIDI file: ") + damage);
                }
            }
            ++tracks;
        }
        at += 8 + static_cast<std::size_t>(size);
    }
    if (tracks == 0 || declaredTracks == 0) return refuse(song, problem, "damaged MIDI file: no track");
    if (tracks < declaredTracks) return refuse(song, problem, "damaged MIDI file: tracks missing");

    song->tracks.shrink_to_fit();
    song->ticksPerQuarter = division;
    song->sampleRate = sampleRate;
    song->lengthSamples = TempoMap(*song).sampleOf(lastTick);
    return true;
}

}  // namespace

struct SongReader::State {
    explicit State(const SongFile& song) : messages(song, TrackEventKind::Message), map(song) {}
    TrackMerge messages;
    TempoMap map;
};

SongReader::SongReader(const SongFile& song) : state_(std::make_unique<State>(song)) {}

SongReader::~SongReader() = default;

int SongReader::read(SongEvent* out, int capacity)
{
    int n = 0;
    TrackEvent e{};
    while (n < capacity && state_->messages.next(&e)) out[n++] = SongEvent{state_->map.sampleOf(e.tick), e.value};
    return n;
}

Song songEvents(const SongFile& song)
{
    Song all{{}, song.lengthSamples};
    SongReader reader(song);
    SongEvent batch[1024];
    while (const int n = reader.read(batch, 1024)) {
        all.events.insert(all.events.end(), batch, batch + n);
        if (n < 1024) break;
    }
    return all;
}

bool songParse(const unsigned char* bytes, std::size_t length, double sampleRate, SongFile* song,
               std::string* problem)
{
    if (!bytes) return refuse(song, problem, "not a Standard MIDI File");
    *song = SongFile();
    song->bytes.assign(reinterpret_cast<const char*>(bytes), length);
    return parseBytes(sampleRate, song, problem);
}

bool songLoad(const char* path, double sampleRate, SongFile* song, std::string* problem)
{
    *song = SongFile();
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
    song->bytes = std::move(bytes);
    return parseBytes(sampleRate, song, problem);
}

std::int64_t songNotesOnChannel(const SongFile& song, int channel)
{
    SongReader reader(song);
    SongEvent batch[256];
    std::int64_t notes = 0;
    for (int n = reader.read(batch, 256);; n = reader.read(batch, 256)) {
        for (int i = 0; i < n; ++i) {
            const unsigned int packed = batch[i].packed;
            const bool noteOn = (packed & 0xF0u) == 0x90u && ((packed >> 16) & 0x7Fu) != 0;
            if (noteOn && static_cast<int>(packed & 0x0Fu) == channel) ++notes;
        }
        if (n < 256) break;
    }
    return notes;
}
