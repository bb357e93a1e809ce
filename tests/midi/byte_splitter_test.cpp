// MIDI bytes into short messages: events as a MIDI service hands them over,
// and what comes out of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "midi/byte_splitter.h"

namespace {

using Event = std::vector<unsigned char>;

// The status goes in the low byte, data1 in bits 8 to 15 and data2 in bits 16 to 23: pack(0x90,
// 60, 100) is 0x643C90. Data left out counts as zero, so a shorter message matches only if the
// splitter leaves its unused bytes zero.
unsigned int pack(unsigned int status, unsigned int data1 = 0, unsigned int data2 = 0)
{
    return status | (data1 << 8) | (data2 << 16);
}

// The cast is unchecked: user must be the vector of unsigned int that split() passes along with
// this callback.
void collect(void* user, unsigned int packed) { static_cast<std::vector<unsigned int>*>(user)->push_back(packed); }

// Returns only the messages this one event gave. The splitter keeps its state between calls, so a
// system exclusive spread over several events needs the same splitter for each of them.
std::vector<unsigned int> split(MidiByteSplitter& splitter, const Event& event)
{
    std::vector<unsigned int> out;
    midiSplitEvent(&splitter, event.data(), event.size(), collect, &out);
    return out;
}

TEST(ByteSplitter, SplitsEventsByMidisRules)
{
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::vector<unsigned int> expected;
        // Whether a system exclusive is still open after the last event.
        bool inSysExAfter;
    };
    // A title that begins with "..." carries on the one before it, so the order of these rows
    // matters to the reader.
    const Case cases[] = {
        {"whole messages", {{0x90, 60, 100}, {0x80, 60, 0}, {0xC3, 5}, {0xEF, 0x7F, 0x7F}},
         {pack(0x90, 60, 100), pack(0x80, 60, 0), pack(0xC3, 5), pack(0xEF, 0x7F, 0x7F)}, false},
        {"an unterminated system exclusive ends at the next event's status", {{0xF0, 0x7E, 1, 2}, {0x80, 60, 0}},
         {pack(0x80, 60, 0)}, false},
        {"... or at a status within its own event", {{0xF0, 1, 2, 0x90, 64, 80}}, {pack(0x90, 64, 80)}, false},
        {"... or at a system common status", {{0xF0, 1}, {0xF2, 0x10, 0x20}}, {pack(0xF2, 0x10, 0x20)}, false},
        {"a long one in parts, a clock within it", {{0xF0, 0x43, 0x10}, {1, 2, 0xF8, 3}, {4, 5, 0xF7}, {0x90, 62, 1}},
         {pack(0xF8), pack(0x90, 62, 1)}, false},
        {"still under way at the end", {{0xF0, 0x7E}, {1, 2, 3}}, {}, true},
        {"a second start while one runs", {{0xF0, 0x7E}, {0xF0, 0x7F, 1}, {0x80, 62, 0}}, {pack(0x80, 62, 0)}, false},
        {"data after its end belongs to nothing", {{0xF0, 1, 0xF7, 5, 6}}, {}, false},
        {"an F7 alone, and F4 and F5, start nothing", {{0xF7}, {0xF7, 60, 1}, {0xF4, 60, 1}, {0xF5}}, {}, false},
        {"running status within an event", {{0x90, 60, 100, 62, 100, 64, 0}},
         {pack(0x90, 60, 100), pack(0x90, 62, 100), pack(0x90, 64, 0)}, false},
        {"running status survives a real-time byte", {{0xB0, 7, 1, 0xFE, 7, 2}},
         {pack(0xB0, 7, 1), pack(0xFE), pack(0xB0, 7, 2)}, false},
        {"... but not a system exclusive or a system common message", {{0x90, 60, 1, 0xF0, 0xF7, 62, 1, 0xF6, 64, 1}},
         {pack(0x90, 60, 1), pack(0xF6)}, false},
        {"running status ends with the event", {{0x90, 60, 100}, {62, 100}}, {pack(0x90, 60, 100)}, false},
        {"a message cut short by the event's end is dropped", {{0x90, 60}, {100}, {0xC0}, {5}}, {}, false},
        {"a message cut short by a status", {{0x90, 60, 0x80, 60, 0}}, {pack(0x80, 60, 0)}, false},
        {"real-time bytes between a status and its data", {{0x90, 0xF8, 60, 0xFF, 100}},
         {pack(0xF8), pack(0xFF), pack(0x90, 60, 100)}, false},
        {"system common", {{0xF1, 0x21}, {0xF2, 1, 2}, {0xF3, 3}, {0xF6}, {0xF6, 60, 1}},
         {pack(0xF1, 0x21), pack(0xF2, 1, 2), pack(0xF3, 3), pack(0xF6), pack(0xF6)}, false},
        {"stray data and empty events", {{}, {60, 100}, {0x7F}, {}}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new splitter for each case, or the system exclusive one case leaves open would swallow
        // the start of the next.
        MidiByteSplitter splitter{};
        std::vector<unsigned int> got;
        // Events go in one at a time because their borders count: {0x90, 60, 100}, {62, 100} gives
        // one note-on, while the same five bytes in a single event would give two.
        for (const Event& e : c.events) {
            for (unsigned int m : split(splitter, e)) got.push_back(m);
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(splitter.inSysEx, c.inSysExAfter);
    }
}

// A status that starts a message, with as many data bytes as it takes.
bool wellFormed(unsigned int packed)
{
    const unsigned int status = packed & 0xFF, d1 = (packed >> 8) & 0xFF, d2 = (packed >> 16) & 0xFF;
    // Nothing may stand above the third byte. F0 and F7 only frame a system exclusive, and F4 and
    // F5 are undefined, so none of them may come out as a message.
    if (packed >> 24 || status < 0x80 || status == 0xF0 || status == 0xF4 || status == 0xF5 || status == 0xF7) {
        return false;
    }
    // Real-time bytes and F6 take no data; program change, channel pressure, F1 and F3 take one
    // byte; whatever is left, F2 among it, takes two.
    const int data = status >= 0xF8 || status == 0xF6 ? 0
                     : (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 || status == 0xF1 || status == 0xF3 ? 1
                                                                                                                : 2;
    // A data byte in use must be below 0x80 and an unused one must be zero: 0x0005C3 passes,
    // 0x0105C3 fails because a program change has no second data byte.
    return (data >= 1 ? d1 < 0x80 : d1 == 0) && (data == 2 ? d2 < 0x80 : d2 == 0);
}

// Whatever came before, the next status byte is read as a status: a
// note-off after any run of random events is that note-off. What the random
// bytes give on the way is well formed.
TEST(ByteSplitter, AStatusByteAfterAnyRandomEventsStartsAfresh)
{
    // The fixed seed gives the same bytes on every run, so a round number in a failure can be
    // reproduced.
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        MidiByteSplitter splitter{};
        std::vector<unsigned int> ignored;
        // None to five events of none to eight bytes each, so empty events and a splitter that has
        // seen nothing are covered too.
        const int events = static_cast<int>(random() % 6);
        for (int e = 0; e < events; ++e) {
            Event bytes(random() % 9);
            for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
            for (unsigned int m : split(splitter, bytes)) ignored.push_back(m);
        }
        for (unsigned int m : ignored) ASSERT_TRUE(wellFormed(m)) << std::hex << m;
        // The whole list is compared, so nothing left over may come out ahead of the note-off:
        // after an event ending in 0x90, 60 the unfinished note-on has to vanish.
        ASSERT_EQ(split(splitter, {0x80, 60, 0}), std::vector<unsigned int>{pack(0x80, 60, 0)}) << "round " << round;
        ASSERT_FALSE(splitter.inSysEx);
    }
}

}  // namespace
