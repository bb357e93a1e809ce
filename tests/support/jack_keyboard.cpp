#include "jack_keyboard.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "process.h"

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void PrivateJack::SetUp()
{
    using namespace std::chrono_literals;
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
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!client_) {
        int status = 0;
        if (::waitForExit(pid_, 0, &status)) {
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

int connectionsOf(const std::string& portName)
{
    jack_port_t* port = jack_port_by_name(PrivateJack::client(), portName.c_str());
    return port ? jack_port_connected(port) : -1;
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

bool TestKeyboard::post(const std::string& command)
{
    const std::string text = command + "\n";
    return in_ >= 0 && write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool TestKeyboard::answered(int timeoutMs)
{
    std::string line;
    return readLine(&line, timeoutMs) && line == "ok";
}

void TestKeyboard::quit()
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
