#pragma once
// A JACK client for end-to-end tests of the program's JACK output: audio
// inputs that record what they receive, cycle by cycle, with the frame time
// of each cycle (jack_last_frame_time), and a MIDI output that writes chosen
// events at chosen frame offsets of chosen cycles. Frames are counted on the
// server's clock, so a test can tell at which frame each note's onset falls
// and at which frame the event that started it was sent.
//
// It works on the private server of jack_keyboard.h (JACK_DEFAULT_SERVER).
#include <cstdint>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

class JackCapture {
public:
    // An event to write: in the cycle `cycle` counted from the first cycle
    // after play() (0), at frame `offset` of it.
    struct Event {
        int cycle;
        std::uint32_t offset;
        std::vector<unsigned char> bytes;
    };

    // Client `name` with audio inputs "in_1".."in_<inputs>" and a MIDI output
    // "midi_out"; room for `seconds` of recording.
    explicit JackCapture(std::string name, int inputs = 2, double seconds = 20.0);
    ~JackCapture();
    JackCapture(const JackCapture&) = delete;
    JackCapture& operator=(const JackCapture&) = delete;

    // Opens and activates the client; false when that fails.
    bool open();
    // Full port names, for connections.
    std::string input(int i) const;  // 0-based
    std::string midiOut() const;
    // Connects two ports by their full names (source first).
    bool connect(const std::string& from, const std::string& to);

    // Starts recording with the next cycle and writes the events, in time
    // order, in the cycles they name.
    void play(std::vector<Event> events);
    // Waits until the last event has been written and `afterCycles` more
    // cycles have been recorded; false on time-out.
    bool waitPlayed(int afterCycles, int timeoutMs);
    // Lets the recording run on: waits until `cycles` more cycles have been
    // recorded than at the call (a busy machine runs them late); false on
    // time-out.
    bool waitCycles(int cycles, int timeoutMs = 60000);
    // Stops recording. The results below are read after this.
    void stop();
    // Closes the client (the destructor does too): before the server stops.
    void close();

    // What input i received, sample by sample, since play().
    std::vector<float> samples(int i) const;
    // The server frame at which recorded sample `index` arrived.
    std::int64_t frameOfSample(std::size_t index) const;
    // The server frame at which each event was written (its cycle's frame
    // time plus its offset), in time order (play() sorts the events by
    // cycle and offset, keeping the order of those at the same frame).
    std::vector<std::int64_t> eventFrames() const;
    // When each event was written, in time order as eventFrames: the time of
    // its frame by JACK's timing loop, on CLOCK_MONOTONIC in nanoseconds, as
    // the program times a JACK input's events (platform/jack_clock.h).
    std::vector<std::int64_t> eventClockTimes() const;
    // Frames per cycle as the server ran them (the first recorded cycle).
    int period() const;
    // Whether the recording holds every cycle since play(): no cycle of the
    // server passed without this client.
    bool unbroken() const;
    // Xruns the server reported since play(): a client late for its cycle
    // (PrivateJack's server waits for it, so no buffer is lost).
    int xruns() const;

private:
    struct Cycle {
        std::uint32_t frameTime;  // jack_last_frame_time of the cycle
        std::uint32_t frames;
        std::size_t first;  // index of its first recorded sample
    };

    static int processThunk(std::uint32_t frames, void* self);
    static int xrunThunk(void* self);
    int process(std::uint32_t frames);
    std::int64_t relative(std::uint32_t frameTime) const;

    std::string name_;
    int inputs_;
    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> ports_;
    jack_port_t* midiOut_ = nullptr;

    // Written by the process thread while `state_` is 1 (recording), read by
    // the test once it is 2 (stopped).
    std::vector<std::vector<float>> recorded_;
    std::vector<Cycle> cycles_;
    std::size_t recordedCount_ = 0;
    std::size_t cycleCount_ = 0;
    std::vector<Event> events_;
    std::vector<std::uint32_t> eventFrameTimes_;  // frame time of the cycle each was written in
    std::vector<std::uint32_t> eventOffsets_;
    std::vector<std::int64_t> eventTimes_;  // CLOCK_MONOTONIC, ns
    std::size_t nextEvent_ = 0;
    int state_ = 0;           // 0 idle, 1 recording, 2 stopped; atomic access
    int cyclesRecorded_ = 0;  // atomic access
    int eventsWritten_ = 0;   // atomic access
    int xruns_ = 0;           // atomic access
};
