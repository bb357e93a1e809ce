/*
 * Runs a dummy-backend JACK server, a child process that plays the keyboard, and the program under
 * test, and watches their connections through JACK. The server has to come first: its name reaches
 * the later children through the environment, and connectionsOf and patch borrow its observing
 * client. Commands and answers pass between the test and the keyboard as text lines over two
 * pipes. The start helpers write the keyboard's listed name into the program's config folder
 * before they launch the program, then wait for the window and the connection.
 */
#include "jack_keyboard.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "platform/midi_service.h"
#include "process.h"
#include "program_run.h"
#include "test_files.h"
#include "virtual_screen.h"
#include "x_window.h"

void PrivateJack::SetUp()
{
    using namespace std::chrono_literals;
    std::random_device rd;
    // The pid and a random number from 0 to 99999 keep this name apart from those of other runs.
    name_ = "quavermill-test-" + std::to_string(getpid()) + "-" + std::to_string(rd() % 100000);
    // Every JACK client of this process and of its children uses it, and
    // none may start a server of its own.
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    ASSERT_FALSE(logDir_.path().empty());
    const std::filesystem::path log = logDir_.path() / "jackd.log";
    // Synchronous (-S): each cycle waits for every client, so on a busy
    // machine a late client delays the cycle instead of leaving a stale or
    // half-written buffer in it (at a period of 64 frames, 1.3 ms, that
    // happens often enough to break a sample-for-sample comparison).
    pid_ = spawnProcess(
        {"jackd", "-n", name_, "-r", "-S", "-d", "dummy", "-r", "48000", "-p", std::to_string(period_)}, {}, "",
        log.string());
    ASSERT_GT(pid_, 0) << "jackd could not be started";
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // Tries a client every 100 ms. Looking first whether the child has ended makes a missing jackd
    // fail at once, with its log, instead of after 15 s.
    while (!client_) {
        int status = 0;
        if (::waitForExit(pid_, 0, &status)) {
            // The child is already reaped here, so TearDown must not find its pid: the system may
            // give that number to another process.
            pid_ = -1;
            FAIL() << "jackd ended at once (status " << status << ", 127: not installed):\n" << readFile(log);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            FAIL() << "jackd -n " << name_ << " accepted no client within 15 s:\n" << readFile(log);
        }
        std::this_thread::sleep_for(100ms);
        jack_status_t st;
        client_ = jack_client_open("e2e-observer", JackNoStartServer, &st);
    }
}

void PrivateJack::TearDown()
{
    if (client_) jack_client_close(client_);
    client_ = nullptr;
    stopProcess(pid_);
    pid_ = -1;
}

void PrivateJack::kill(int signal)
{
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    if (!::waitForExit(pid_, 10000, nullptr)) stopProcess(pid_);
    pid_ = -1;
    if (client_) jack_client_close(client_);
    client_ = nullptr;
    if (signal != SIGKILL) return;
    // A killed server leaves its slot in the registry that every JACK server
    // of the machine shares, and only eight servers fit; a stale slot goes
    // only to a server of the same name. One is started under the name and
    // stopped in order, which frees the slot for good.
    const pid_t again = spawnProcess({"jackd", "-n", name_, "-r", "-d", "dummy", "-r", "48000"}, {}, "",
                                     (logDir_.path() / "reclaim.log").string());
    // Two outcomes end the wait early: a client got in, so the server is up under the old name, or
    // the server ended by itself.
    waitUntil(
        [&] {
            jack_status_t st;
            jack_client_t* c = jack_client_open("e2e-reclaim", JackNoStartServer, &st);
            if (c) jack_client_close(c);
            return c != nullptr || ::waitForExit(again, 0, nullptr);
        },
        15000);
    stopProcess(again);
}

int connectionsOf(const std::string& portName)
{
    jack_port_t* port = jack_port_by_name(PrivateJack::client(), portName.c_str());
    // An existing port without connections gives 0, which is how TestKeyboard::start tells a
    // published port from a missing one.
    return port ? jack_port_connected(port) : -1;
}

bool patch(const std::string& from, const std::string& to)
{
    // JACK also returns nonzero (EEXIST) when the two ports are already connected, so patching the
    // same pair twice gives false the second time.
    return jack_connect(PrivateJack::client(), from.c_str(), to.c_str()) == 0;
}

bool TestKeyboard::start()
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
        // If the child kept its copy of this write end, its stdin would not reach end of file when
        // the parent closes in_.
        close(toChild[1]);
        close(fromChild[0]);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit leaves out the exit handlers and stdio buffers
        // copied from the test process; the parent then reads end of file instead of "ready".
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    // Programs started later must not inherit these ends across exec: another holder of in_ would
    // keep the keyboard's stdin open after quit() closes it.
    fcntl(in_, F_SETFD, FD_CLOEXEC);
    fcntl(out_, F_SETFD, FD_CLOEXEC);
    std::string line;
    if (pid_ <= 0 || !readLine(&line, 10000) || line != "ready") return false;
    // JACK publishes a new port to other clients at a cycle switch.
    return waitUntil([&] { return connectionsOf(name()) >= 0; }, 5000);
}

bool TestKeyboard::post(const std::string& command)
{
    const std::string text = command + "\n";
    // in_ is -1 before start() and after quit(), so posting then gives false.
    return in_ >= 0 && write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Answers are matched to commands by order alone: one left unread is taken as the answer to the
// next command.
bool TestKeyboard::answered(int timeoutMs)
{
    std::string line;
    return readLine(&line, timeoutMs) && line == "ok";
}

void TestKeyboard::quit()
{
    // Makes a second call harmless, such as the destructor's after an explicit quit().
    if (pid_ <= 0) return;
    post("quit");
    close(in_);
    in_ = -1;
    if (!::waitForExit(pid_, 3000, nullptr)) stopProcess(pid_);
    close(out_);
    out_ = -1;
    pid_ = -1;
}

// Returns one line without its newline. Bytes after it stay in buffered_ for the next call, so if
// one read brings "ok\nok\n", the second call succeeds without touching the pipe. The deadline
// covers the whole call, however many pieces the line arrives in; end of file or a failed poll
// gives false.
bool TestKeyboard::readLine(std::string* line, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            *line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) return false;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[256];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

int findListed(const MidiServicePort* ports, int count, const std::string& name)
{
    int found = -1;
    for (int i = 0; i < count; ++i) {
        if (name == ports[i].name) {
            // With "A", "B", "A" listed, looking for "A" ends here at index 2, while "B" gives 1.
            // rememberDevice rejects both negative results.
            if (found >= 0) return -2;  // listed twice
            found = i;
        }
    }
    return found;
}

std::string namesOf(const MidiServicePort* ports, int count)
{
    std::string names = std::to_string(count) + " listed:";
    for (int i = 0; i < count; ++i) names += std::string(" \"") + ports[i].name + "\"";
    return names;
}

void rememberDevice(ProgramRun& program, const std::string& portName)
{
    MidiServicePort ports[16];
    const int count = midiServiceListInputs(ports, 16);
    const int listed = findListed(ports, count, portName);
    ASSERT_GE(listed, 0) << namesOf(ports, count);
    std::filesystem::create_directory(program.folder() / "config");
    std::ofstream(program.folder() / "config" / "last_device.txt") << ports[listed].name << "\n";
}

void startOnScreen(ProgramRun& program, VirtualScreen& screen, unsigned long* window)
{
    ASSERT_TRUE(screen.start()) << "Xvfb could not start";
    XWindowProbe probe(screen.display());
    ASSERT_TRUE(probe.connected());
    ASSERT_TRUE(program.start(screen.display()));
    *window = probe.waitForWindow("Quavermill", 20000);
    ASSERT_NE(*window, 0u) << "no window titled Quavermill appeared";
}

void startWithRememberedKeyboard(TestKeyboard& keys, ProgramRun& program, VirtualScreen& screen,
                                 unsigned long* window)
{
    ASSERT_TRUE(keys.start());
    // A fatal assertion only returns from the function it stands in; this wrapper stops the caller
    // too. The keyboard must already run, because the name is looked up in a live scan.
    ASSERT_NO_FATAL_FAILURE(rememberDevice(program, keys.name()));
    ASSERT_NO_FATAL_FAILURE(startOnScreen(program, screen, window));
    ASSERT_TRUE(waitUntil([&] { return connectionsOf(keys.name()) == 1; }, 10000))
        << "the program did not connect the remembered keyboard";
}

void endWithEscape(ProgramRun& program, const VirtualScreen& screen, unsigned long window, const std::string& told)
{
    int status = -1;
    // xdotool sends the key to whichever window has the focus, so --sync waits for the focus
    // change before Escape is pressed.
    runAndCapture({"xdotool", "windowfocus", "--sync", std::to_string(window), "key", "Escape"},
                  {{"DISPLAY", screen.display()}});
    ASSERT_TRUE(program.waitForExit(10000, &status)) << "Escape did not end the program";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(program.ownOutput(), told) << "the program printed something else";
}
