/*
 * Records audio and sends timed MIDI events from JACK's process callback, then turns the recorded
 * cycles into frame positions. A test calls open(), connect(), play(), one of the waits and
 * stop(), and then reads the results. state_ hands over the plain buffers: play() prepares them
 * and stores 1, and the process thread fills them until stop() stores 2 and deactivates the
 * client. Meanwhile the waits poll atomic counters. Samples and events are both placed relative to
 * the first cycle's frame time, so their positions can be subtracted directly.
 */
#include "jack_capture.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/jack_clock.h"

namespace {

// The acquire here pairs with the release in store(): whoever sees the new value also sees the
// plain data written before it. The const_cast is there because atomic_ref is given a non-const
// int, while const methods read too.
int load(const int& v) { return std::atomic_ref<int>(const_cast<int&>(v)).load(std::memory_order_acquire); }
void store(int& v, int value) { std::atomic_ref<int>(v).store(value, std::memory_order_release); }

}  // namespace

JackCapture::JackCapture(std::string name, int inputs, double seconds) : name_(std::move(name)), inputs_(inputs)
{
    // Room enough at any rate up to 96000 Hz; at least a cycle of 16 frames.
    const auto samples = static_cast<std::size_t>(seconds * 96000.0);
    // All storage is sized before recording, so the process thread copies into it without
    // allocating. 20 seconds take 1920000 samples per input and 120001 cycle slots.
    recorded_.assign(static_cast<std::size_t>(inputs), std::vector<float>(samples));
    cycles_.resize(samples / 16 + 1);
}

JackCapture::~JackCapture() { close(); }

void JackCapture::close()
{
    // Clearing the pointer afterwards lets the destructor run after an explicit close() without
    // closing the client twice.
    if (client_) jack_client_close(client_);
    client_ = nullptr;
}

bool JackCapture::open()
{
    jack_status_t status;
    // The exact name matters because input() and midiOut() build port names from name_; a client
    // renamed by the server would not match them.
    client_ = jack_client_open(name_.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName),
                               &status);
    if (!client_) return false;
    jackClockStart();
    for (int i = 0; i < inputs_; ++i) {
        const std::string port = "in_" + std::to_string(i + 1);
        ports_.push_back(jack_port_register(client_, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        // On this and the later failures client_ stays set, and close() releases it.
        if (!ports_.back()) return false;
    }
    midiOut_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!midiOut_) return false;
    // Callbacks are registered before activation, since JACK may call them as soon as the client
    // is active. Until play(), process() just clears the MIDI buffer.
    if (jack_set_process_callback(client_, processThunk, this) != 0) return false;
    if (jack_set_xrun_callback(client_, xrunThunk, this) != 0) return false;
    return jack_activate(client_) == 0;
}

std::string JackCapture::input(int i) const { return name_ + ":in_" + std::to_string(i + 1); }

std::string JackCapture::midiOut() const { return name_ + ":midi_out"; }

bool JackCapture::connect(const std::string& from, const std::string& to)
{
    return client_ && jack_connect(client_, from.c_str(), to.c_str()) == 0;
}

void JackCapture::play(std::vector<Event> events)
{
    // process() walks the events once, front to back, and JACK takes the MIDI events of a cycle in
    // order of offset. The stable sort keeps events at the same frame in the order given.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.cycle != b.cycle ? a.cycle < b.cycle : a.offset < b.offset;
    });
    events_ = std::move(events);
    // Sized here so that the process thread only assigns to existing elements.
    eventFrameTimes_.assign(events_.size(), 0);
    eventOffsets_.assign(events_.size(), 0);
    eventTimes_.assign(events_.size(), 0);
    nextEvent_ = 0;
    recordedCount_ = 0;
    cycleCount_ = 0;
    store(cyclesRecorded_, 0);
    store(eventsWritten_, 0);
    store(xruns_, 0);
    store(state_, 1);  // publishes the above to the process thread
}

bool JackCapture::waitPlayed(int afterCycles, int timeoutMs)
{
    const int lastCycle = events_.empty() ? 0 : events_.back().cycle;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Cycles count from 0: with the last event in cycle 4 and afterCycles 10, 15 recorded cycles
    // are needed.
    while (load(eventsWritten_) < static_cast<int>(events_.size()) ||
           load(cyclesRecorded_) < lastCycle + 1 + afterCycles) {
        // Once recording has stopped the counters no longer move, so waiting on would only reach
        // the deadline.
        if (load(state_) != 1 || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool JackCapture::waitCycles(int cycles, int timeoutMs)
{
    const int until = load(cyclesRecorded_) + cycles;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (load(cyclesRecorded_) < until) {
        if (load(state_) != 1 || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void JackCapture::stop()
{
    // The process thread sees the change at its next cycle; deactivating
    // waits for a running cycle to finish, so everything it wrote is seen.
    store(state_, 2);
    if (client_) jack_deactivate(client_);
}

int JackCapture::processThunk(std::uint32_t frames, void* self)
{
    return static_cast<JackCapture*>(self)->process(frames);
}

int JackCapture::xrunThunk(void* self)
{
    auto* capture = static_cast<JackCapture*>(self);
    if (load(capture->state_) == 1) std::atomic_ref<int>(capture->xruns_).fetch_add(1);
    return 0;
}

int JackCapture::xruns() const { return load(xruns_); }

int JackCapture::process(std::uint32_t frames)
{
    void* midi = jack_port_get_buffer(midiOut_, frames);
    // A MIDI output buffer has to be cleared in every cycle, idle ones included, or old contents
    // could go out again.
    jack_midi_clear_buffer(midi);
    if (load(state_) != 1) return 0;

    const std::uint32_t frameTime = jack_last_frame_time(client_);
    const JackCycleTime cycleTime = jackCycleNow(client_, frames);
    const int cycle = static_cast<int>(cycleCount_);
    while (nextEvent_ < events_.size() && events_[nextEvent_].cycle <= cycle) {
        const Event& e = events_[nextEvent_];
        // An offset past the cycle is pulled back to its last frame: 300 in a cycle of 256 becomes
        // 255. The clamped offset is the one stored, so the results tell where the event really
        // went.
        const std::uint32_t offset = std::min(e.offset, frames - 1);
        jack_midi_event_write(midi, offset, e.bytes.data(), e.bytes.size());
        eventFrameTimes_[nextEvent_] = frameTime;
        eventOffsets_[nextEvent_] = offset;
        eventTimes_[nextEvent_] = jackFrameTime(cycleTime, offset);
        ++nextEvent_;
    }
    store(eventsWritten_, static_cast<int>(nextEvent_));

    // The inputs have equal room, so the first speaks for all; there must be at least one.
    const std::size_t room = recorded_[0].size() - recordedCount_;
    if (cycleCount_ < cycles_.size() && frames <= room) {
        for (int i = 0; i < inputs_; ++i) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(ports_[static_cast<std::size_t>(i)], frames));
            std::copy(in, in + frames, recorded_[static_cast<std::size_t>(i)].begin() +
                                           static_cast<std::ptrdiff_t>(recordedCount_));
        }
        // Stored before recordedCount_ advances, because it holds the index of the cycle's first
        // sample.
        cycles_[cycleCount_] = {frameTime, frames, recordedCount_};
        recordedCount_ += frames;
    }
    // Cycles that found no room are counted as well, which lets unbroken() notice them.
    ++cycleCount_;
    store(cyclesRecorded_, static_cast<int>(cycleCount_));
    return 0;
}

std::vector<float> JackCapture::samples(int i) const
{
    const std::vector<float>& all = recorded_[static_cast<std::size_t>(i)];
    // Cuts off the unused tail of the preallocated buffer.
    return std::vector<float>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(recordedCount_));
}

std::int64_t JackCapture::relative(std::uint32_t frameTime) const
{
    // Frame times wrap at 2^32; differences from the first cycle do not.
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(frameTime - cycles_[0].frameTime));
}

std::int64_t JackCapture::frameOfSample(std::size_t index) const
{
    const std::size_t recordedCycles = std::min(cycleCount_, cycles_.size());
    for (std::size_t c = 0; c < recordedCycles; ++c) {
        const Cycle& cy = cycles_[c];
        // In a cycle with first 512 and 256 frames, sample 600 lies 88 frames after the cycle's
        // start. An index outside the recording matches no cycle and gives -1.
        if (index >= cy.first && index < cy.first + cy.frames) {
            return relative(cy.frameTime) + static_cast<std::int64_t>(index - cy.first);
        }
    }
    return -1;
}

std::vector<std::int64_t> JackCapture::eventFrames() const
{
    std::vector<std::int64_t> frames;
    // Events not yet written when recording stopped are left out, so the result can be shorter
    // than the list given to play().
    for (std::size_t i = 0; i < nextEvent_; ++i) frames.push_back(relative(eventFrameTimes_[i]) + eventOffsets_[i]);
    return frames;
}

std::vector<std::int64_t> JackCapture::eventClockTimes() const
{
    return std::vector<std::int64_t>(eventTimes_.begin(), eventTimes_.begin() + static_cast<std::ptrdiff_t>(nextEvent_));
}

int JackCapture::period() const { return cycleCount_ > 0 ? static_cast<int>(cycles_[0].frames) : 0; }

bool JackCapture::unbroken() const
{
    const std::size_t recordedCycles = std::min(cycleCount_, cycles_.size());
    if (recordedCycles != cycleCount_) return false;
    for (std::size_t c = 1; c < recordedCycles; ++c) {
        // Each cycle must start where the one before ended: 1024 plus 256 frames calls for 1280,
        // and 1536 would mean a missed cycle. The sum wraps at 2^32 just as the frame times do.
        if (cycles_[c].frameTime != cycles_[c - 1].frameTime + cycles_[c - 1].frames) return false;
    }
    return true;
}
