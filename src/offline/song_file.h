#pragma once
// A Standard MIDI File as the synthesizer plays it: the short messages of all
// its tracks in time order, each at the output sample where it falls, with
// the file's tempo changes applied. The file is read with libsmf.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SongEvent {
    std::int64_t sample;  // output sample at which the message takes effect
    unsigned int packed;  // status + data1 * 256 + data2 * 65536, as the decoder takes it
};

struct Song {
    std::vector<SongEvent> events;  // channel messages only, in time order
    std::int64_t lengthSamples;     // up to the file's last event of any kind (its end of track)
};

// Files larger than this are not songs and are refused without being read.
constexpr std::size_t kMaxSongFileBytes = 64u * 1024u * 1024u;

// Reads the file at path for output at sampleRate. Returns true, or false
// with *problem saying, in a few words for the user, what is wrong: the
// system's reason when the file cannot be read, "not a Standard MIDI File",
// or "damaged MIDI file: ..." with what is damaged.
//
// A track without its end-of-track event is played to its last event, as
// MIDI players do. The MIDI library aborts on some damaged files, so the file
// is first parsed in a child process: call this from a process that runs
// no other threads at the time (a fork of a threaded process may deadlock).
bool songLoad(const char* path, double sampleRate, Song* song, std::string* problem);

// The same for a file's bytes already in memory.
bool songParse(const unsigned char* bytes, std::size_t length, double sampleRate, Song* song, std::string* problem);
