#include "midi/message_bytes.h"

namespace {

constexpr unsigned char kSysexStart = 0xF0;
constexpr unsigned char kSysexEnd = 0xF7;

bool isStatus(unsigned char b) { return b >= 0x80; }
bool isRealTime(unsigned char b) { return b >= 0xF8; }

// Bytes of the message that starts with this status byte, status included;
// 0 for those that start no short message (system exclusive, its end, and
// the undefined F4 and F5).
std::size_t messageLength(unsigned char status)
{
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 2;  // program change, channel pressure
    case 0xF0: break;
    default: return 3;  // notes, key pressure, control change, pitch bend
    }
    switch (status) {
    case 0xF1:
    case 0xF3: return 2;  // time code quarter frame, song select
    case 0xF2: return 3;  // song position
    case 0xF6: return 1;  // tune request
    default: return isRealTime(status) ? 1 : 0;
    }
}

}  // namespace

int midiPackEventBytes(const unsigned char* bytes, std::size_t size, unsigned int* packed)
{
    if (!bytes) return 0;
    std::size_t at = 0;
    while (at < size && bytes[at] == kSysexStart) {
        // Past the system exclusive data and any real-time bytes within it.
        ++at;
        while (at < size && (!isStatus(bytes[at]) || isRealTime(bytes[at]))) ++at;
        if (at < size && bytes[at] == kSysexEnd) ++at;
    }
    if (at >= size || !isStatus(bytes[at])) return 0;
    const std::size_t length = messageLength(bytes[at]);
    if (length == 0 || size - at < length) return 0;
    unsigned int message = bytes[at];
    for (std::size_t i = 1; i < length; ++i) {
        if (isStatus(bytes[at + i])) return 0;
        message |= static_cast<unsigned int>(bytes[at + i]) << (8 * i);
    }
    *packed = message;
    return 1;
}
