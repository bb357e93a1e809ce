#include "platform/midi_service.h"

#include <dlfcn.h>
#include <jack/jack.h>

#include <rtmidi/RtMidi.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "midi/byte_splitter.h"
#include "platform/jack_midi_input.h"
#include "platform/monotonic_clock.h"
#include "platform/window.h"

struct MidiServiceInput;

// One client of an input on one backend, with the state of its own byte
// stream: RtMidi's client on the ALSA sequencer, a JACK client of the
// program's own on JACK (see jack_midi_input.h).
struct MidiSource {
    MidiServiceInput* input;  // whose callback receives the messages
    MidiByteSplitter splitter{};
    std::unique_ptr<RtMidiIn> rtmidi;
    JackMidiInput* jack = nullptr;
};

struct MidiServiceInput {
    // A connected device has one source, the program's own port one on
    // every backend whose service runs.
    std::vector<std::unique_ptr<MidiSource>> sources;
    MidiMessageCallback callback;
    void* user;
    // Set when RtMidi reports an error through the callback (see
    // noteRtMidiError); atomic, since an input thread may report too.
    std::atomic<bool> errorReported{false};
};

namespace {

// The client name under which the program appears in ALSA and JACK.
constexpr const char* kClientName = "Quavermill";
// The program's own input port, which sequencers and patchbays connect to.
constexpr const char* kInputPortName = "MIDI In";
// The port that receives the device chosen in the MIDI menu. Its own name,
// so that a patchbay shows one "Quavermill" / "MIDI In" only (ALSA allows
// two clients of one name).
constexpr const char* kDevicePortName = "Device In";

// How the own port is listed by a backend that lists it, and so left out.
const std::string kOwnPortName = std::string(kClientName) + ":" + kInputPortName;

// The latest listing: which backend and port index each id stood for.
constexpr int kMaxListed = 64;
struct ListedPort {
    RtMidi::Api api;
    unsigned int index;
    char name[kMidiServiceNameSize];
};
ListedPort gListed[kMaxListed];
int gListedCount = 0;

void swallowRtMidiError(RtMidiError::Type, const std::string&, void*) {}
// Notes that an error was reported (user: the MidiServiceInput), for calls
// whose failure RtMidi reports only through the error callback.
void noteRtMidiError(RtMidiError::Type type, const std::string&, void* input)
{
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
    static_cast<MidiServiceInput*>(input)->errorReported.store(true, std::memory_order_relaxed);
}
void swallowJackMessage(const char*) {}
void swallowAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// The ALSA and JACK client libraries print their own complaints on standard
// error (no sequencer device, no JACK server running). The program links
// JACK itself (its JACK inputs are its own clients); the ALSA library comes
// with RtMidi, and its message hook is looked up at run time so that the
// program does not have to link it, and so that a build of RtMidi without
// ALSA still works.
void silenceClientLibraries()
{
    static const bool done = [] {
        using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
        using AlsaSetHandler = int (*)(AlsaHandler);
        if (void* f = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")) {
            reinterpret_cast<AlsaSetHandler>(f)(swallowAlsaMessage);
        }
        jack_set_error_function(swallowJackMessage);
        jack_set_info_function(swallowJackMessage);
        return true;
    }();
    (void)done;
}

MidiBackend backendOf(RtMidi::Api api)
{
    switch (api) {
    case RtMidi::LINUX_ALSA: return MidiBackend::Alsa;
    case RtMidi::UNIX_JACK: return MidiBackend::Jack;
    default: return MidiBackend::Other;
    }
}

// RtMidi reports a failing constructor on std::cerr before it throws (an
// error callback can only be set once the object exists), and the JACK
// backend warns there when no server runs. The program writes nothing there
// itself, so the stream is muted for the construction alone.
class MutedCerr {
public:
    MutedCerr() : saved_(std::cerr.rdbuf(nullptr)) {}
    ~MutedCerr() { std::cerr.rdbuf(saved_); }  // also clears the bad bit

private:
    std::streambuf* saved_;
};

std::unique_ptr<RtMidiIn> makeInput(RtMidi::Api api)
{
    silenceClientLibraries();
    try {
        MutedCerr muted;
        auto in = std::make_unique<RtMidiIn>(api, kClientName);
        // With a callback set, RtMidi reports errors through it instead of
        // printing or throwing.
        in->setErrorCallback(swallowRtMidiError, nullptr);
        return in;
    } catch (...) {
        return nullptr;  // the backend's service is not there
    }
}

// Copies at most dstSize - 1 bytes, never ending inside a UTF-8 sequence.
void copyName(char* dst, std::size_t dstSize, const std::string& src)
{
    std::size_t n = src.size();
    if (n > dstSize - 1) {
        n = dstSize - 1;
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

bool allDigits(const std::string& s, std::size_t from, std::size_t to)
{
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// The messages of one event of a source on their way out, with the event's
// time.
struct ArrivingEvent {
    const MidiServiceInput* input;
    std::int64_t time;
};

// Every short message of a source goes on, but for MIDI time code, timing
// clock and active sensing, which the program has no use for.
void deliverShort(void* data, unsigned int packed)
{
    const auto* event = static_cast<const ArrivingEvent*>(data);
    const unsigned int status = packed & 0xFFu;
    if (status == 0xF1 || status == 0xF8 || status == 0xFE) return;
    event->input->callback(event->input->user, packed, event->time);
    // A controller may have moved a knob or completed a MIDI learn: the
    // frame loop, which sleeps while nothing shown changes, looks at once.
    // (Notes show once the renderer has applied them; it wakes the loop then.)
    platformWakeFrameLoop();
}

// Whatever a backend hands over is split into short messages by MIDI's rules
// (midi/byte_splitter.h): a system exclusive message ends at the next status
// byte, so one that never ends cannot make the input deaf.
//
// RtMidi does not keep that rule. Its JACK backend joins every event after
// one that starts with F0 into that message until an event ends in F7, with
// system exclusive messages ignored or not: until then nothing at all is
// delivered. So JACK inputs are read by JACK clients of the program's own
// (jack_midi_input.h), which hand over each event as it is. On the ALSA
// sequencer every message is an event of its own: a program sends events,
// and a device's bytes are parsed into events by the sequencer, which ends
// a system exclusive message at the next status byte. RtMidi drops system
// exclusive events there unread while they are ignored (ignoreTypes), so
// nothing is joined to them, and decodes every other event by itself. Its
// messages go through the same splitting all the same, so that whatever
// RtMidi might join never hides a message inside a longer one.
//
// Each message carries the time of the event it came in: when RtMidi handed
// the event over, and for a JACK input the time of the event's frame in its
// period (jack_midi_input.h), so that notes keep their places in the period
// however late in it JACK processes the input.
void receiveBytes(MidiSource* source, const unsigned char* bytes, std::size_t size, std::int64_t time)
{
    ArrivingEvent event{source->input, time > 0 ? time : monotonicNanoseconds()};
    midiSplitEvent(&source->splitter, bytes, size, deliverShort, &event);
}

// The delivery of RtMidi's input thread.
void onRtMidiMessage(double, std::vector<unsigned char>* message, void* data)
{
    if (message) receiveBytes(static_cast<MidiSource*>(data), message->data(), message->size(), 0);
}

// The delivery of JACK's process thread.
void onJackEvent(void* data, const unsigned char* bytes, std::size_t size, std::int64_t time)
{
    receiveBytes(static_cast<MidiSource*>(data), bytes, size, time);
}

std::unique_ptr<MidiSource> makeSource(MidiServiceInput* input)
{
    auto source = std::make_unique<MidiSource>();
    source->input = input;
    return source;
}

}  // namespace

// What the backends report as a port's name:
// - ALSA: "<client name>:<port name> <client number>:<port number>", for
//   example "USB Keys:USB Keys MIDI 1 20:0". The sequencer hands out client
//   numbers as devices appear, so a re-plugged keyboard may come back as
//   24:0; the trailing number pair is dropped.
// - JACK: the port's full JACK name "<client name>:<port name>", for example
//   "Test Keyboard:Test Keys", chosen by the program that owns the port and
//   kept as it is. The ALSA bridge a2jmidid names its ports
//   "a2j:<ALSA client> [<client number>] (capture): <ALSA port>", with the
//   same changing ALSA client number in brackets; that " [n]" is dropped.
std::string midiServiceStableName(MidiBackend backend, const std::string& reported)
{
    std::string name = reported;
    if (backend == MidiBackend::Alsa) {
        const std::size_t space = name.rfind(' ');
        if (space != std::string::npos) {
            const std::size_t colon = name.find(':', space + 1);
            if (colon != std::string::npos && allDigits(name, space + 1, colon) &&
                allDigits(name, colon + 1, name.size())) {
                name.erase(space);
            }
        }
    } else if (backend == MidiBackend::Jack && name.rfind("a2j:", 0) == 0) {
        const std::size_t open = name.find(" [");
        if (open != std::string::npos) {
            const std::size_t close = name.find(']', open + 2);
            if (close != std::string::npos && allDigits(name, open + 2, close)) name.erase(open, close + 1 - open);
        }
    }
    return name;
}

int midiServiceListInputs(MidiServicePort* out, int maxCount)
{
    gListedCount = 0;
    const int wanted = maxCount < kMaxListed ? maxCount : kMaxListed;
    if (!out || wanted <= 0) return 0;

    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (RtMidi::Api api : apis) {
        if (gListedCount >= wanted) break;
        std::unique_ptr<RtMidiIn> in = makeInput(api);
        if (!in) continue;
        try {
            const unsigned int count = in->getPortCount();
            for (unsigned int i = 0; i < count && gListedCount < wanted; ++i) {
                const std::string reported = in->getPortName(i);
                if (reported.empty()) continue;  // gone, or unreadable: no slot
                const std::string stable = midiServiceStableName(backendOf(api), reported);
                if (stable == kOwnPortName) continue;  // the program's own input is not a device
                ListedPort& entry = gListed[gListedCount];
                entry.api = api;
                entry.index = i;
                copyName(entry.name, sizeof entry.name, stable);
                MidiServicePort& port = out[gListedCount];
                port.id = gListedCount;
                port.port = 0;
                std::memcpy(port.name, entry.name, sizeof port.name);
                ++gListedCount;
            }
        } catch (...) {
            // A backend failing halfway keeps what it listed so far.
        }
    }
    return gListedCount;
}

MidiServiceInput* midiServiceOpenInput(int id, MidiMessageCallback callback, void* user)
{
    if (id < 0 || id >= gListedCount || !callback) return nullptr;
    const ListedPort& entry = gListed[id];

    auto input = std::make_unique<MidiServiceInput>();
    input->callback = callback;
    input->user = user;
    std::unique_ptr<MidiSource> source = makeSource(input.get());
    std::unique_ptr<RtMidiIn> in = makeInput(entry.api);  // destroyed before source
    if (!in) return nullptr;
    try {
        const MidiBackend backend = backendOf(entry.api);
        const auto nameAt = [&](unsigned int i) {
            char name[kMidiServiceNameSize];
            copyName(name, sizeof name, midiServiceStableName(backend, in->getPortName(i)));
            return std::strcmp(name, entry.name) == 0;
        };
        const unsigned int count = in->getPortCount();
        unsigned int index = count;
        if (entry.index < count && nameAt(entry.index)) {
            index = entry.index;
        } else {
            for (unsigned int i = 0; i < count && index == count; ++i) {
                if (nameAt(i)) index = i;
            }
        }
        if (index == count) return nullptr;

        if (entry.api == RtMidi::UNIX_JACK) {
            // RtMidi found the port; a client of the program's own reads it.
            const std::string reported = in->getPortName(index);
            in.reset();
            source->jack = jackMidiInputOpen(kClientName, kDevicePortName, reported.c_str(), onJackEvent, source.get());
            if (!source->jack) return nullptr;
        } else {
            in->ignoreTypes(true, true, true);
            in->setCallback(onRtMidiMessage, source.get());
            in->openPort(index, kDevicePortName);
            if (!in->isPortOpen()) return nullptr;
            source->rtmidi = std::move(in);
        }
    } catch (...) {
        return nullptr;
    }
    input->sources.push_back(std::move(source));
    return input.release();
}

void midiServiceCloseInput(MidiServiceInput* input)
{
    if (!input) return;
    // Closing the port and destroying the client stop RtMidi's input thread
    // (ALSA); closing a JACK client leaves the process graph. The sources,
    // which the callbacks use, go only after that.
    for (std::unique_ptr<MidiSource>& source : input->sources) {
        jackMidiInputClose(source->jack);
        source->jack = nullptr;
        if (!source->rtmidi) continue;
        try {
            source->rtmidi->closePort();
        } catch (...) {
        }
        source->rtmidi.reset();
    }
    delete input;
}

const char* midiServiceOwnPortName() { return kOwnPortName.c_str(); }

MidiServiceInput* midiServiceOpenOwnInput(MidiMessageCallback callback, void* user)
{
    if (!callback) return nullptr;
    auto input = std::make_unique<MidiServiceInput>();
    input->callback = callback;
    input->user = user;

    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (RtMidi::Api api : apis) {
        std::unique_ptr<MidiSource> source = makeSource(input.get());
        if (api == RtMidi::UNIX_JACK) {
            silenceClientLibraries();
            source->jack = jackMidiInputOpen(kClientName, kInputPortName, nullptr, onJackEvent, source.get());
            if (source->jack) input->sources.push_back(std::move(source));
            continue;
        }
        std::unique_ptr<RtMidiIn> in = makeInput(api);  // destroyed before source
        if (!in) continue;
        input->errorReported.store(false, std::memory_order_relaxed);
        bool failed = false;
        try {
            // A missing server or sequencer shows only through the error
            // callback: the port is then simply not there.
            in->setErrorCallback(noteRtMidiError, input.get());
            in->ignoreTypes(true, true, true);
            in->setCallback(onRtMidiMessage, source.get());
            in->openVirtualPort(kInputPortName);
        } catch (...) {
            failed = true;
        }
        if (failed || input->errorReported.load(std::memory_order_relaxed)) {
            try {
                in->closePort();
            } catch (...) {
            }
            continue;  // the client goes with in
        }
        source->rtmidi = std::move(in);
        input->sources.push_back(std::move(source));
    }
    if (input->sources.empty()) return nullptr;
    return input.release();
}
