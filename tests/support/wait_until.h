#pragma once
// Waiting on a condition rather than on the clock: a test that needs another
// thread or process to have done something polls for it, with a deadline
// generous enough for a machine busy with other work, and asserts the
// result. Header only, for every test library.
#include <chrono>
#include <thread>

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
