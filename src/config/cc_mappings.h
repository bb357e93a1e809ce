#pragma once
// The controller-mapping files: config/cc_<device>.cfg holds the controller
// bindings learned for one MIDI input, one line "cc controlId min max" per
// bound controller ("%d %d %f %f"), in ascending controller order, with no
// header. The device name is sanitised into the file name.

// One controller binding: a line of a mapping file, or a binding waiting for
// its control to register.
struct CcMappingRecord {
    int cc;
    int controlId;
    float min;
    float max;
};

constexpr int kMaxCcMappingLines = 128;  // lines written to or read from one file
constexpr int kSanitizedNameSize = 128;  // the file name uses at most 127 characters of the device name

// Copies src into dst (size bytes), keeping ASCII letters, digits, '-' and '_'
// and turning every other byte into '_'; cut to size - 1 characters. An empty
// source or a size of 1 or less gives an empty string.
void configSanitizeName(const char* src, char* dst, int size);

// Replaces the device's mapping file with the first count records (at most
// 128) in the order given. Returns 1, or 0 when the file could not be written;
// the old file then stays as it was.
int configSaveCcMappings(const char* deviceName, const CcMappingRecord* records, int count);

// What one instance did to one controller since it loaded a file: bound it
// (anew, or to another control or range), or unbound it.
struct CcMappingChange {
    CcMappingRecord record;  // record.cc is the controller; the rest counts when bound
    int bound;               // 0: the controller's line goes
};

// Saves this instance's changes over the device's mapping file as it is on
// disk at this moment, so that what another instance saved for the same
// device in the meantime stays: the file is read, each changed controller's
// line is replaced, added or dropped, the others stay as they were (of two
// lines for one controller the later wins, as loading has it), and the
// result is written in ascending controller order, one line each, through
// the safe writer. Saves of this program, in any process, take turns (a lock
// on the config folder) so that no two read the same old file. Changes for
// controllers outside 0..127 are left out. Returns 1, or 0 when the file
// could not be written; the old file then stays as it was.
int configMergeCcMappings(const char* deviceName, const CcMappingChange* changes, int count);

// Reads the device's mapping file into records, up to capacity of them.
// Returns the number stored; 0 when the file is missing. A record whose
// controller lies outside 0..127, whose control id is not a 32-bit integer or
// whose range is not finite (or makes a controller value that is not) is
// skipped and does not count; a group of four that is not four numbers ends
// the reading.
int configLoadCcMappings(const char* deviceName, CcMappingRecord* records, int capacity);
