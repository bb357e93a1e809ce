#pragma once
// A Standard MIDI File as the synthesizer plays it: the short messages of all
// its tracks in time order, each at the output sample where it falls, with
// the file's tempo changes applied.
//
// The file is checked whole when it is read, and its messages are then taken
// from its own bytes, the tracks merged as they are played (SongReader), so
// that a song takes little more memory than its file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/render_span.h"

// A message of the song and the output sample at which it takes effect.
using SongEvent = TimedMessage;

// A song given as its messages, all held at once (a test's or a tool's).
struct Song {
    std::vector<SongEvent> events;  // channel messages only, in time order
    std::int64_t lengthSamples;     // up to the last event of any kind
};

// One track chunk of a song file that holds a message or a tempo change: its
// events' bytes, up to and with its end of track.
struct SongTrack {
    std::size_t offset;  // in SongFile::bytes
    std::size_t size;
    bool messages;  // holds a channel message
    bool tempos;    // holds a tempo change
};

// A Standard MIDI File read and found whole.
struct SongFile {
    std::string bytes;               // the file as it was read
    std::vector<SongTrack> tracks;   // in file order; tracks of neither kind are left out
    unsigned int ticksPerQuarter = 0;
    double sampleRate = 0.0;
    std::int64_t lengthSamples = 0;  // up to the file's last event of any kind (its end of track)
};

// Files larger than this are not songs and are refused without being read.
constexpr std::size_t kMaxSongFileBytes = 64u * 1024u * 1024u;

// No sample lies later than this: a file whose times go beyond it (ticks of
// hours at a slow tempo, over and over) has them held here, so that no
// arithmetic on them can overflow. No WAV file reaches it.
constexpr std::int64_t kLatestSongSample = std::int64_t{1} << 62;

// Reads the file at path for output at sampleRate. Returns true, or false
// with *problem saying, in a few words for the user, what is wrong: the
// system's reason when the file cannot be read, "not a regular file", "not a
// Standard MIDI File", or "damaged MIDI file: ..." with what is damaged. A
// song refused is left empty.
bool songLoad(const char* path, double sampleRate, SongFile* song, std::string* problem);

// The same for a file's bytes already in memory (the song keeps a copy).
//
// What is read: the header chunk (formats 0, 1 and 2, ticks per quarter
// note), then every track chunk up to the number the header declares; chunks
// of other kinds are skipped, as are tracks beyond that number. Each track is
// a series of events, each after a variable-length delta time: channel
// messages (with running status, which meta and system exclusive events
// leave as it was), system exclusive events (F0 and F7) and meta events, of
// which the end of track and the tempo change are used. The tracks are
// merged in time order (at equal times, the earlier track first); tempo
// changes in any track apply to all. Times are worked out exactly, in whole
// numbers, and rounded to the nearest sample (exactly halfway: the later
// one). A track without its end-of-track event is played to its last event,
// as MIDI players do.
//
// Anything else is damage, and the file is refused: a chunk or event running
// past its end, a variable-length number of more than four bytes, a data
// byte where a status byte must be, a status byte inside a channel message,
// a status byte that cannot stand in a file (F1 to FE but F7), a tempo that
// is not three bytes or is zero, a header that declares no track, or more
// tracks than there are. Timing in SMPTE frames is not supported.
bool songParse(const unsigned char* bytes, std::size_t length, double sampleRate, SongFile* song,
               std::string* problem);

// The messages of a song read, in time order, at their samples: the tracks
// are merged from the file's bytes as they are taken, each track read by a
// cursor of its own, so that what the reader holds does not grow with the
// song. The song must stay as it is, and where it is, while it is read.
class SongReader {
public:
    explicit SongReader(const SongFile& song);
    ~SongReader();
    SongReader(const SongReader&) = delete;
    SongReader& operator=(const SongReader&) = delete;

    // Fills out with the song's next messages, at most capacity. Returns how
    // many; fewer than capacity once the last is taken.
    int read(SongEvent* out, int capacity);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// How many notes (note-ons of a velocity above 0) channel `channel` (0 to
// 15) of the song holds.
std::int64_t songNotesOnChannel(const SongFile& song, int channel);

// Every message of song at once, as a Song holds them.
Song songEvents(const SongFile& song);
