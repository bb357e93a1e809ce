#pragma once
// Working directory beside the executable, so that patches/ and config/
// resolve next to the program wherever it was started from.

// Changes the working directory to the folder of the running executable.
// Returns 0 when the executable's path cannot be found or has no separator
// (the working directory is then unchanged), else the result of the change
// (0 on success).
int chdirToExeDir();
// The same for a given executable path.
int chdirToDirOf(const char* exePath);
