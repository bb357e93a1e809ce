#pragma once
// MIDI end to end: a private JACK server for the test process (dummy
// backend), stand-in keyboards (the test_keys program, whose path the test
// executable gets as TEST_KEYS_EXE) playing into the real RtMidi service, and
// the real program started with a keyboard it remembers.
//
// Every test run that starts a JACK server takes /tmp/quavermill-jack.lock
// (flock) around ctest, and the tests carry the CTest resource lock "jackd":
// two JACK servers of one user never run at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "midi/midi.h"
#include "platform/midi_service.h"
#include "process.h"
#include "program_run.h"
#include "temp_dir.h"
#include "virtual_screen.h"

// The whole file; empty when it cannot be read.
std::string readWholeFile(const std::string& path);

// Polls until done() holds or timeoutMs has passed; returns done().
template <class F>
bool waitUntil(F done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// ---------------------------------------------------------------------------
// A JACK server of this test process alone, and a client of the test's own to
// look at the connections the program makes.

class PrivateJack : public ::testing::Environment {
public:
    static jack_client_t* client() { return client_; }

    void SetUp() override
    {
        std::random_device rd;
        name_ = "quavermill-test-" + std::to_string(getpid()) + "-" + std::to_string(rd() % 100000);
        // Every JACK client of this process and of its children uses it, and
        // none may start a server of its own.
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        ASSERT_FALSE(logDir_.path().empty());
        const std::filesystem::path log = logDir_.path() / "jackd.log";
        pid_ = spawnProcess({"jackd", "-n", name_, "-r", "-d", "dummy", "-r", "48000", "-p", "1024"}, {}, "",
                            log.string());
        ASSERT_GT(pid_, 0) << "jackd could not be started";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!client_) {
            int status = 0;
            if (::waitForExit(pid_, 0, &status)) {
                pid_ = -1;
                FAIL() << "jackd ended at once (status " << status << ", 127: not installed):\n"
                       << readWholeFile(log.string());
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                FAIL() << "jackd -n " << name_ << " accepted no client within 15 s:\n"
                       << readWholeFile(log.string());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            jack_status_t st;
            client_ = jack_client_open("midi-e2e-observer", JackNoStartServer, &st);
        }
    }

    void TearDown() override
    {
        if (client_) jack_client_close(client_);
        client_ = nullptr;
        stopProcess(pid_);
        pid_ = -1;
    }

private:
    static inline jack_client_t* client_ = nullptr;
    std::string name_;
    pid_t pid_ = -1;
    TempDir logDir_;
};

// Number of connections the JACK port with this full name has; -1 when the
// port does not exist.
int connectionsOf(const std::string& portName);

// ---------------------------------------------------------------------------
// A running test_keys: commands go to its stdin, each answered on its stdout.

class TestKeyboard {
public:
    TestKeyboard(std::string port, std::string client) : port_(std::move(port)), client_(std::move(client)) {}
    ~TestKeyboard() { quit(); }

    std::string name() const { return client_ + ":" + port_; }

    bool start()
    {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
        const std::string exe = TEST_KEYS_EXE;
        std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>(port_.c_str()),
                                   const_cast<char*>(client_.c_str()), nullptr};
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
        fcntl(in_, F_SETFD, FD_CLOEXEC);
        fcntl(out_, F_SETFD, FD_CLOEXEC);
        std::string line;
        if (pid_ <= 0 || !readLine(&line, 10000) || line != "ready") return false;
        // JACK publishes a new port to other clients at a cycle switch.
        return waitUntil([&] { return connectionsOf(name()) >= 0; }, 5000);
    }

    // Sends a command without waiting for its answer.
    bool post(const std::string& command)
    {
        const std::string text = command + "\n";
        return in_ >= 0 && write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Waits for the answer to a posted command.
    bool answered(int timeoutMs)
    {
        std::string line;
        return readLine(&line, timeoutMs) && line == "ok";
    }

    bool send(const std::string& command) { return post(command) && answered(10000); }

    // Closes the port and ends, as a keyboard being unplugged.
    void quit()
    {
        if (pid_ <= 0) return;
        post("quit");
        close(in_);
        in_ = -1;
        if (!::waitForExit(pid_, 3000, nullptr)) stopProcess(pid_);
        close(out_);
        out_ = -1;
        pid_ = -1;
    }

private:
    bool readLine(std::string* line, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const std::size_t end = buffered_.find('\n');
            if (end != std::string::npos) {
                *line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() < 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char chunk[256];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    std::string port_, client_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffered_;
};

// The index of the port listed with exactly this name; -1 when none, -2
// when it is listed twice.
int findListed(const MidiServicePort* ports, int count, const std::string& name);
// "N listed: "a" "b" ...", for failure messages.
std::string namesOf(const MidiServicePort* ports, int count);

// Starts the test keyboard, remembers it for the program under the name a
// scan lists it by, and starts the program on a screen of its own; returns
// once the program's window is up and the keyboard connected.
void startWithRememberedKeyboard(TestKeyboard& keys, ProgramRun& program, VirtualScreen& screen,
                                 unsigned long* window);

// Ends the program with Escape, as a user would, and checks that it ended
// well and printed nothing of its own.
void endWithEscape(ProgramRun& program, const VirtualScreen& screen, unsigned long window);
