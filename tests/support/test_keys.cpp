// test_keys: a stand-in MIDI keyboard for end-to-end tests.
//
// Opens a JACK MIDI output port (client "Test Keyboard", port "Test Keys"
// unless given as arguments: test_keys [port name [client name]]), prints
// "ready" once the port exists, then reads one command per line from standard
// input, sends what it says and answers "ok" (or "error ..."):
//
//   on NOTE [VELOCITY [CHANNEL]]   note-on, velocity 100, channel 1 by default
//   off NOTE [CHANNEL]             note-off
//   cc NUMBER VALUE [CHANNEL]      control change
//   bend VALUE [CHANNEL]           pitch bend, VALUE 0..16383, 8192 is the centre
//   raw BYTE...                    the bytes (hexadecimal) as one event, whatever they
//                                  are: an unterminated system exclusive, a bare
//                                  continuation
//   storm SEED COUNT               COUNT events of 1 to 8 random bytes each, any values,
//                                  the same for the same SEED
//   stream MS                      note-on/off pairs without pause for MS milliseconds
//   panic                          note-off for every note on every channel, note by note
//                                  (note 0 on channels 1..16, then note 1, ...): 2048
//                                  messages at once
//   sleep MS
//   quit                           closes the port and ends
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// RtMidi reports some failures (a full output buffer) through the error
// callback alone; send notices them there.
bool gReported = false;

void reportError(RtMidiError::Type, const std::string& text, void*)
{
    gReported = true;
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool send(RtMidiOut& out, std::vector<unsigned char> bytes)
{
    gReported = false;
    try {
        out.sendMessage(&bytes);
        return !gReported;
    } catch (const RtMidiError&) {
        return false;
    }
}

unsigned char channelBits(std::istringstream& args)
{
    int channel = 1;
    if (!(args >> channel)) channel = 1;
    return static_cast<unsigned char>((channel - 1) & 0x0F);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string portName = argc > 1 ? argv[1] : "Test Keys";
    const std::string clientName = argc > 2 ? argv[2] : "Test Keyboard";
    RtMidiOut* out = nullptr;
    try {
        out = new RtMidiOut(RtMidi::UNIX_JACK, clientName);
        out->setErrorCallback(reportError, nullptr);
        out->openVirtualPort(portName);
    } catch (const RtMidiError& e) {
        std::printf("error %s\n", e.what());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream args(line);
        std::string command;
        args >> command;
        bool ok = true;
        if (command == "on") {
            int note = 0, velocity = 100;
            args >> note;
            if (!(args >> velocity)) velocity = 100;
            ok = send(*out, {static_cast<unsigned char>(0x90 | channelBits(args)), static_cast<unsigned char>(note),
                             static_cast<unsigned char>(velocity)});
        } else if (command == "off") {
            int note = 0;
            args >> note;
            ok = send(*out, {static_cast<unsigned char>(0x80 | channelBits(args)), static_cast<unsigned char>(note),
                             0});
        } else if (command == "cc") {
            int number = 0, value = 0;
            args >> number >> value;
            ok = send(*out, {static_cast<unsigned char>(0xB0 | channelBits(args)),
                             static_cast<unsigned char>(number), static_cast<unsigned char>(value)});
        } else if (command == "bend") {
            int value = 8192;
            args >> value;
            ok = send(*out, {static_cast<unsigned char>(0xE0 | channelBits(args)),
                             static_cast<unsigned char>(value & 0x7F), static_cast<unsigned char>((value >> 7) & 0x7F)});
        } else if (command == "raw") {
            std::vector<unsigned char> bytes;
            unsigned int byte = 0;
            while (args >> std::hex >> byte) bytes.push_back(static_cast<unsigned char>(byte));
            ok = !bytes.empty() && send(*out, bytes);
        } else if (command == "storm") {
            unsigned int seed = 0;
            int count = 0;
            args >> seed >> count;
            std::mt19937 random(seed);
            for (int i = 0; ok && i < count; ++i) {
                std::vector<unsigned char> bytes(1 + random() % 8);
                for (unsigned char& b : bytes) b = static_cast<unsigned char>(random() & 0xFF);
                ok = send(*out, bytes);
            }
        } else if (command == "stream") {
            int ms = 0;
            args >> ms;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (ok && std::chrono::steady_clock::now() < end) {
                ok = send(*out, {0x90, 60, 100}) && send(*out, {0x80, 60, 0});
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        } else if (command == "panic") {
            for (int note = 0; ok && note < 128; ++note) {
                for (int channel = 0; ok && channel < 16; ++channel) {
                    ok = send(*out, {static_cast<unsigned char>(0x80 | channel), static_cast<unsigned char>(note), 0});
                }
            }
        } else if (command == "sleep") {
            int ms = 0;
            args >> ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        } else if (command == "quit") {
            break;
        } else if (!command.empty()) {
            ok = false;
        }
        if (ok) {
            std::printf("ok\n");
        } else {
            std::printf("error %s\n", line.c_str());
        }
        std::fflush(stdout);
    }
    delete out;
    return 0;
}
