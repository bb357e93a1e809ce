#pragma once
// The remembered MIDI input: config/last_device.txt holds one line, the name
// of the input connected last.

// Writes name and a line end to config/last_device.txt. Returns 1, or 0 when
// the file could not be written (the old file then stays as it was).
int configSaveLastDevice(const char* name);
// Reads the first line into buffer (at most size - 1 characters). Returns 1
// when a non-empty name was read, else 0.
int configLoadLastDevice(char* buffer, int size);
