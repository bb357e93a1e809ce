#pragma once
// What the plugin's window shows of a sound at its start size, pointer off
// the window, nothing open: the program's panels with the window's flag set
// (MIDI through the host), drawn by the window's painter into memory. Each
// pixel 0xRRGGBB, row by row, as XWindowProbe::capture reads them.
#include <cstdint>
#include <vector>

struct Synth;

constexpr int kPluginWindowWidth = 1036;
constexpr int kPluginWindowHeight = 726;

std::vector<std::uint32_t> expectedPanels(const Synth& sound);
