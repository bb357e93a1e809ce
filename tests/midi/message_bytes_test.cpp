// The short message in one event's bytes, as the JACK MIDI input reads it.
#include <gtest/gtest.h>

#include <vector>

#include "midi/message_bytes.h"

namespace {

// Feeds a table of raw event bytes to midiPackEventBytes and checks two things per row: the return
// value, 1 for a message read and 0 for none, and the output word. Rows with a system exclusive
// expect the first complete short message after it, if there is one.
TEST(EventBytes, OnlyCompleteShortMessagesAreRead)
{
    // A message that was read includes a status byte of 0x80 or more, so its packed value cannot
    // be 0 and 0 is free to mark failure.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        unsigned int packed;  // 0: nothing read
    };
    // The status goes in the lowest byte, then the data bytes: 0x93, 60 (0x3C), 100 (0x64) give
    // 0x643C93.
    const Case cases[] = {
        {"note-on", {0x93, 60, 100}, 0x64'3C'93},
        {"note-off", {0x80, 60, 0}, 0x00'3C'80},
        {"pitch bend", {0xEF, 0x7F, 0x7F}, 0x7F'7F'EF},
        {"program change, two bytes", {0xC5, 7}, 0x07'C5},
        {"bytes after the message are left alone", {0x90, 60, 100, 0x80, 60}, 0x64'3C'90},
        {"tune request, one byte", {0xF6}, 0xF6},
        {"song position", {0xF2, 1, 2}, 0x02'01'F2},
        {"clock", {0xF8}, 0xF8},
        {"empty", {}, 0},
        {"cut short", {0x90, 60}, 0},
        {"a status byte where a data byte belongs", {0x90, 60, 0x80}, 0},
        {"data bytes alone (running status)", {60, 100}, 0},
        {"system exclusive", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, 0},
        {"system exclusive without its end", {0xF0, 0x7E, 0x7F, 0x06}, 0},
        {"a lone end of system exclusive", {0xF7}, 0},
        {"undefined system common", {0xF4}, 0},
        {"a note after a complete system exclusive", {0xF0, 0x01, 0xF7, 0x90, 64, 90}, 0x5A'40'90},
        {"a note that cuts off a system exclusive", {0xF0, 0x43, 0x10, 0x90, 76, 100}, 0x64'4C'90},
        {"real-time bytes within a system exclusive", {0xF0, 0x01, 0xF8, 0x02, 0xFE, 0xF7, 0xB0, 7, 127},
         0x7F'07'B0},
        {"a second system exclusive after the first", {0xF0, 0x01, 0xF0, 0x02, 0xF7, 0xE0, 0, 64}, 0x40'00'E0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Preset to a value no row expects, so a failed read that still wrote its output, even a
        // 0, shows up.
        unsigned int packed = 0xDEADBEEF;
        const int read = midiPackEventBytes(c.bytes.data(), c.bytes.size(), &packed);
        EXPECT_EQ(read, c.packed != 0 ? 1 : 0);
        EXPECT_EQ(packed, c.packed != 0 ? c.packed : 0xDEADBEEF) << std::hex << packed;
    }
    // Unlike the empty row, this claims three bytes behind a null pointer, so the length alone
    // cannot reject it.
    unsigned int packed = 0;
    EXPECT_EQ(midiPackEventBytes(nullptr, 3, &packed), 0);
}

}  // namespace
