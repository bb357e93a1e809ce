#pragma once
// A MIDI keyboard for end-to-end tests: a JACK server (dummy backend) of the
// test process alone, and test_keys, a stand-in keyboard whose JACK MIDI
// output port the program's MIDI service lists as an input.
//
// A test binary registers the server as a global environment in its main:
//   ::testing::AddGlobalTestEnvironment(new PrivateJack);
// and ignores SIGPIPE, so that a keyboard that went away cannot end it.
// Every run of such a binary takes /tmp/quavermill-jack.lock (flock) or the
// CTest resource lock "jackd": two JACK servers never run at once.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

#include "temp_dir.h"
#include "wait_until.h"

class ProgramRun;
class VirtualScreen;
struct MidiServicePort;

typedef struct _jack_client jack_client_t;

// A private JACK server (dummy backend, synchronous: see SetUp) for this
// process and its children (it sets JACK_DEFAULT_SERVER and forbids starting
// another), and a client of the test's own to look at the connections the
// program makes.
//
// A test that needs a server of another period, or one it can kill, makes
// one of its own and calls SetUp and TearDown itself (one server at a time).
class PrivateJack : public ::testing::Environment {
public:
    explicit PrivateJack(int period = 1024) : period_(period) {}
    ~PrivateJack() override { TearDown(); }
    static jack_client_t* client() { return client_; }
    void SetUp() override;
    void TearDown() override;
    // Ends the server with the signal (SIGTERM: an orderly shutdown, SIGKILL:
    // a crash) and waits until it is gone; the observing client is closed.
    // After a crash it frees the slot the server held in the machine's JACK
    // registry.
    void kill(int signal);

private:
    static inline jack_client_t* client_ = nullptr;
    int period_;
    std::string name_;
    pid_t pid_ = -1;
    TempDir logDir_;
};

// Number of connections the JACK port with this full name has; -1 when the
// port does not exist.
int connectionsOf(const std::string& portName);

// The program's own input port, as JACK names it.
constexpr const char* kOwnPort = "Quavermill:MIDI In";
// Connects an output to an input by their full JACK names, as a patchbay
// does.
bool patch(const std::string& from, const std::string& to);

// A running test_keys: commands go to its stdin, each answered on its stdout
// (see test_keys.cpp for the commands: on, off, cc, bend, raw, stream, ...).
class TestKeyboard {
public:
    TestKeyboard(std::string port, std::string client) : port_(std::move(port)), client_(std::move(client)) {}
    ~TestKeyboard() { quit(); }
    TestKeyboard(const TestKeyboard&) = delete;
    TestKeyboard& operator=(const TestKeyboard&) = delete;

    // "client:port", as JACK names the port.
    std::string name() const { return client_ + ":" + port_; }
    // Starts test_keys and waits until JACK shows its port to other clients.
    bool start();
    // Sends a command without waiting for its answer.
    bool post(const std::string& command);
    // Waits for the answer to a posted command.
    bool answered(int timeoutMs);
    bool send(const std::string& command) { return post(command) && answered(10000); }
    // Closes the port and ends, as a keyboard being unplugged.
    void quit();

private:
    bool readLine(std::string* line, int timeoutMs);

    std::string port_, client_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffered_;
};

// The index of the port listed with exactly this name; -1 when none, -2 when
// it is listed twice.
int findListed(const MidiServicePort* ports, int count, const std::string& name);
// "N listed: "a" "b" ...", for failure messages.
std::string namesOf(const MidiServicePort* ports, int count);

// Remembers the JACK output port of this full name as the device of the
// program's last run (config/last_device.txt in its folder), under the name
// a scan lists it by: the program connects it at its next start.
void rememberDevice(ProgramRun& program, const std::string& portName);

// Starts the program on a screen of its own and waits for its window.
void startOnScreen(ProgramRun& program, VirtualScreen& screen, unsigned long* window);

// Starts the test keyboard, remembers it for the program under the name a
// scan lists it by, and starts the program on a screen of its own; returns
// once the program's window is up and the keyboard connected.
void startWithRememberedKeyboard(TestKeyboard& keys, ProgramRun& program, VirtualScreen& screen,
                                 unsigned long* window);

// Ends the program with Escape, as a user would, and checks that it ended
// well and printed nothing of its own but `told`.
void endWithEscape(ProgramRun& program, const VirtualScreen& screen, unsigned long window,
                   const std::string& told = "");
