#pragma once
// The end-to-end tests' usual start: the test keyboard, remembered from the
// program's last run, and the real program on a screen of its own with that
// keyboard connected. A test fixture derives from it (beside
// ::testing::Test) to use keys, program, screen and window by name.
#include <string>

#include "jack_keyboard.h"
#include "program_run.h"
#include "virtual_screen.h"

struct KeyboardProgram {
    explicit KeyboardProgram(std::string port = "Test Keys", std::string client = "Test Keyboard")
        : keys(std::move(port), std::move(client))
    {
    }

    // Starts the keyboard and the program; returns once the window is up
    // and the keyboard connected. Under ASSERT_NO_FATAL_FAILURE.
    void startProgram() { startWithRememberedKeyboard(keys, program, screen, &window); }
    // Ends the program with Escape and checks that it ended well. Under
    // ASSERT_NO_FATAL_FAILURE.
    void endProgram() { endWithEscape(program, screen, window); }

    // Gone in the order the tests had them: the screen, the program, then
    // the keyboard.
    TestKeyboard keys;
    ProgramRun program;
    VirtualScreen screen;
    unsigned long window = 0;
};
