#pragma once
// The signals that ask a program to stop (Ctrl-C, a termination request,
// the terminal hanging up, Ctrl-\): caught so that the program can end in
// its own order instead of dying where it stands.
//
// The handler only records the signal; the program looks at
// stopSignalCaught() where it can stop, and ends itself. A signal the
// program was started ignoring (nohup, a background job of a shell) stays
// ignored.
#include <initializer_list>

// Catches each of the signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, ...) from now
// on. Called once at a time, from the main thread.
void stopSignalsCatch(std::initializer_list<int> signals);

// The signal caught last, or 0 when none came since stopSignalsCatch.
int stopSignalCaught();

// Puts back what the caught signals did before stopSignalsCatch.
void stopSignalsRelease();
