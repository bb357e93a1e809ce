#pragma once
// Standard MIDI Files written byte by byte for tests, so that a test can say
// exactly what the file holds (running status, velocity-0 note-offs, tempo
// changes, several tracks).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// One track chunk's events. Each event is its delta time in ticks and its
// bytes; with runningStatus set, a channel message whose status equals the
// previous one is written without its status byte.
class TrackBuilder {
public:
    explicit TrackBuilder(bool runningStatus = false) : runningStatus_(runningStatus) {}

    TrackBuilder& event(std::uint32_t delta, std::initializer_list<int> bytes)
    {
        data_ += vlq(delta);
        auto it = bytes.begin();
        const int status = *it;
        const bool channel = status >= 0x80 && status < 0xF0;
        if (!(runningStatus_ && channel && status == last_)) data_ += static_cast<char>(status);
        last_ = channel ? status : -1;
        for (++it; it != bytes.end(); ++it) data_ += static_cast<char>(*it);
        return *this;
    }
    TrackBuilder& tempo(std::uint32_t delta, std::uint32_t microsPerQuarter)
    {
        return event(delta, {0xFF, 0x51, 0x03, static_cast<int>(microsPerQuarter >> 16),
                             static_cast<int>((microsPerQuarter >> 8) & 0xFF), static_cast<int>(microsPerQuarter & 0xFF)});
    }
    // The end-of-track event, which every complete track ends with.
    TrackBuilder& end(std::uint32_t delta = 0) { return event(delta, {0xFF, 0x2F, 0x00}); }

    const std::string& bytes() const { return data_; }

    static std::string vlq(std::uint32_t v)
    {
        std::string out(1, static_cast<char>(v & 0x7F));
        while (v >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (v & 0x7F)));
        return out;
    }

private:
    bool runningStatus_;
    int last_ = -1;
    std::string data_;
};

inline std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

inline std::string midiFile(int format, int ticksPerQuarter, const std::vector<TrackBuilder>& tracks)
{
    std::string out = "MThd" + be32(6) + be16(format) + be16(static_cast<std::uint32_t>(tracks.size())) +
                      be16(ticksPerQuarter);
    for (const TrackBuilder& t : tracks) out += "MTrk" + be32(static_cast<std::uint32_t>(t.bytes().size())) + t.bytes();
    return out;
}
