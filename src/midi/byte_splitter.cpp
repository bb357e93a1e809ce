#include "midi/byte_splitter.h"

namespace {

// The number of data bytes a status byte takes; -1 for one that starts no
// message of its own (F0, F4, F5, F7).
int dataBytesOf(unsigned int status)
{
    switch (status & 0xF0u) {
    case 0xC0:
    case 0xD0: return 1;
    case 0xF0: break;
    default: return 2;
    }
    switch (status) {
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    case 0xF6: return 0;
    default: return -1;
    }
}

}  // namespace

void midiSplitEvent(MidiByteSplitter* splitter, const unsigned char* bytes, std::size_t size,
                    MidiShortMessageSink sink, void* user)
{
    if (!splitter || !sink || (!bytes && size > 0)) return;
    unsigned int status = 0;   // of the message being read; 0 when none
    unsigned int running = 0;  // channel status that data bytes repeat; 0 when none
    unsigned int packed = 0;
    int have = 0, need = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned int b = bytes[i];
        if (b >= 0xF8) {
            sink(user, b);
            continue;
        }
        if (b >= 0x80) {
            splitter->inSysEx = b == 0xF0;
            running = b < 0xF0 ? b : 0;
            status = 0;
            const int n = dataBytesOf(b);
            if (n == 0) {
                sink(user, b);
            } else if (n > 0) {
                status = b;
                packed = b;
                need = n;
                have = 0;
            }
            continue;
        }
        if (splitter->inSysEx) continue;
        if (status == 0) {
            if (running == 0) continue;  // stray data
            status = running;
            packed = running;
            need = dataBytesOf(running);
            have = 0;
        }
        packed |= b << (8 * (1 + have));
        if (++have == need) {
            sink(user, packed);
            status = 0;
        }
    }
}
