#pragma once
// A Standard MIDI File as the synthesizer plays it: the short messages of all
// its tracks in time order, each at the output sample where it falls, with
// the file's tempo changes applied.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/render_span.h"

// A message of the song and the output sample at which it takes effect.
using SongEvent = TimedMessage;

struct Song {
    std::vector<SongEvent> events;  // channel messages only, in time order
    std::int64_t lengthSamples;     // up to the file's last event of any kind (its end of track)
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
// Standard MIDI File", or "damaged MIDI file: ..." with what is damaged.
bool songLoad(const char* path, double sampleRate, Song* song, std::string* problem);

// The same for a file's bytes already in memory.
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
bool songParse(const unsigned char* bytes, std::size_t length, double sampleRate, Song* song, std::string* problem);
