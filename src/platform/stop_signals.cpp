/*
 * Routes the given signals to one handler that stores the signal's number for polling, and stacks
 * the actions it replaced until release restores them.
 */
#include "platform/stop_signals.h"

#include <signal.h>

namespace {

constexpr int kMaxCaught = 8;

volatile sig_atomic_t gCaught = 0;

struct Saved {
    int signal;
    struct sigaction action;
};
Saved gSaved[kMaxCaught];
int gSavedCount = 0;

void noteSignal(int signal) { gCaught = signal; }

}  // namespace

void stopSignalsCatch(std::initializer_list<int> signals)
{
    // Frees the slots of gSaved and stops catching signals that the new list leaves out.
    stopSignalsRelease();
    gCaught = 0;
    for (const int signal : signals) {
        if (gSavedCount == kMaxCaught) break;
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction catchIt {};
        catchIt.sa_handler = noteSignal;
        sigemptyset(&catchIt.sa_mask);
        // Other threads' system calls go on rather than fail with EINTR.
        catchIt.sa_flags = SA_RESTART;
        if (sigaction(signal, &catchIt, nullptr) == 0) gSaved[gSavedCount++] = Saved{signal, old};
    }
}

int stopSignalCaught() { return gCaught; }

void stopSignalsRelease()
{
    while (gSavedCount > 0) {
        // Newest first: a signal listed twice saved noteSignal the second time, so its original
        // action must go back last.
        const Saved& s = gSaved[--gSavedCount];
        sigaction(s.signal, &s.action, nullptr);
    }
}
