// quavermill-factory-bank: writes the factory bank, DIR/patches/<Folder>/<Name>.json, from the sound
// descriptions below, through the program's own patch writer.
//
// Each sound names only what differs from the initial sound; every value is
// checked against the range its panel control offers, and levels are kept so
// that a chord of several voices does not clip (the output is 0.1 x master
// volume x the sum of the voices, and a voice's oscillators are averaged, not
// added). Files of the bank that are no longer described are removed.
//
// tools/make-factory-patches builds this and runs it on assets/.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "patch/patch_library.h"
#include "patch_format/patch_file.h"
#include "synth/params.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

namespace fs = std::filesystem;

namespace {

// A modulation of one target: its source and depth.
struct Mod {
    int source = MOD_NONE;
    float depth = 0.0f;
};

// A sounding oscillator; what is not named stays as the initial sound has it.
struct Osc {
    int wave;
    float gain;
    int octave = 0;
    float detune = 0.0f;
    float duty = 0.5f;
    Mod pulseWidth;
    Mod pitch;
    Mod gainMod;
};

struct Env {
    float attack, decay, sustain, release;
};

// A running LFO.
struct LfoShape {
    float rate;
    int wave;
};

// A filter switched on.
struct FilterShape {
    int type;
    float cutoff;
    float resonance = 0.0f;
    Mod cutoffMod;
    Mod resonanceMod;
};

struct Sound {
    const char* folder;
    const char* name;
    std::optional<Osc> osc0, osc1;
    std::optional<Env> ampEnv, modEnv;
    std::optional<LfoShape> lfo0, lfo1;
    std::optional<FilterShape> filter;
    float volume;
};

// clang-format off
const Sound kBank[] = {
    // Bass
    {.folder = "Bass", .name = "Sub Bass",
     .osc0 = Osc{.wave = WAVE_SINE, .gain = 4.0f, .octave = -1},
     .osc1 = Osc{.wave = WAVE_TRIANGLE, .gain = 1.2f, .octave = -1},
     .ampEnv = Env{0.003f, 0.2f, 0.9f, 0.12f},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 500.0f},
     .volume = 0.83f},
    {.folder = "Bass", .name = "Acid Bass",
     .osc0 = Osc{.wave = WAVE_SAW, .gain = 2.5f, .octave = -1},
     .ampEnv = Env{0.002f, 0.25f, 0.6f, 0.08f},
     .modEnv = Env{0.001f, 0.18f, 0.0f, 0.1f},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 220.0f, .resonance = 0.72f, .cutoffMod = {MOD_E1, 2600.0f}},
     .volume = 0.27f},
    {.folder = "Bass", .name = "Pulse Width Bass",
     .osc0 = Osc{.wave = WAVE_PULSE, .gain = 3.0f, .octave = -1, .duty = 0.3f, .pulseWidth = {MOD_L0, 0.15f}},
     .osc1 = Osc{.wave = WAVE_SAW, .gain = 1.5f, .octave = -2, .detune = -4.0f},
     .ampEnv = Env{0.004f, 0.3f, 0.75f, 0.1f},
     .modEnv = Env{0.002f, 0.3f, 0.2f, 0.1f},
     .lfo0 = LfoShape{0.6f, WAVE_SINE},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 700.0f, .resonance = 0.3f, .cutoffMod = {MOD_E1, 1200.0f}},
     .volume = 0.5f},
    {.folder = "Bass", .name = "Octave Bass",
     .osc0 = Osc{.wave = WAVE_SAW, .gain = 3.0f, .octave = -1},
     .osc1 = Osc{.wave = WAVE_SAW, .gain = 3.0f, .octave = -2, .detune = 4.0f},
     .ampEnv = Env{0.003f, 0.4f, 0.7f, 0.1f},
     .modEnv = Env{0.001f, 0.25f, 0.3f, 0.1f},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 600.0f, .resonance = 0.2f, .cutoffMod = {MOD_E1, 1500.0f}},
     .volume = 0.32f},
    {.folder = "Bass", .name = "Rubber Bass",
     .osc0 = Osc{.wave = WAVE_SINE, .gain = 4.0f, .octave = -1, .pitch = {MOD_E1, 700.0f}},
     .osc1 = Osc{.wave = WAVE_PULSE, .gain = 1.5f, .octave = -1},
     .ampEnv = Env{0.002f, 0.35f, 0.5f, 0.1f},
     .modEnv = Env{0.001f, 0.08f, 0.0f, 0.05f},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 1200.0f},
     .volume = 0.75f},
    {.folder = "Bass", .name = "Reese Bass",
     .osc0 = Osc{.wave = WAVE_SAW, .gain = 3.0f, .octave = -1, .detune = -12.0f},
     .osc1 = Osc{.wave = WAVE_SAW, .gain = 3.0f, .octave = -1, .detune = 12.0f},
     .ampEnv = Env{0.01f, 0.5f, 0.85f, 0.15f},
     .lfo1 = LfoShape{0.2f, WAVE_TRIANGLE},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 1100.0f, .resonance = 0.25f, .cutoffMod = {MOD_L1, 400.0f}},
     .volume = 0.28f},
    // Lead
    {.folder = "Lead", .name = "Vibrato Lead",
     .osc0 = Osc{.wave = WAVE_SAW, .gain = 3.0f, .pitch = {MOD_L0, 18.0f}},
     .osc1 = Osc{.wave = WAVE_PULSE, .gain = 1.5f, .octave = 1, .pitch = {MOD_L0, 18.0f}},
     .ampEnv = Env{0.02f, 0.2f, 0.8f, 0.25f},
     .lfo0 = LfoShape{5.5f, WAVE_SINE},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 3500.0f, .resonance = 0.2f},
     .volume = 1.0f},
    {.folder = "Lead", .name = "Square Lead",
     .osc0 = Osc{.wave = WAVE_PULSE, .gain = 3.0f},
     .osc1 = Osc{.wave = WAVE_PULSE, .gain = 1.5f, .octave = 1, .detune = 3.0f, .duty = 0.25f},
     .ampEnv = Env{0.005f, 0.3f, 0.75f, 0.15f},
     .modEnv = Env{0.005f, 0.4f, 0.3f, 0.2f},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 2000.0f, .resonance = 0.3f, .cutoffMod = {MOD_E1, 1500.0f}},
     .volume = 0.3f},
    {.folder = "Lead", .name = "Pulse Width Lead",
     .osc0 = Osc{.wave = WAVE_PULSE, .gain = 3.0f, .pulseWidth = {MOD_L1, 0.35f}},
     .osc1 = Osc{.wave = WAVE_PULSE, .gain = 3.0f, .detune = 6.0f, .pulseWidth = {MOD_L1, -0.35f}},
     .ampEnv = Env{0.01f, 0.2f, 0.85f, 0.2f},
     .lfo1 = LfoShape{3.0f, WAVE_TRIANGLE},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 3000.0f, .resonance = 0.15f},
     .volume = 0.25f},
    {.folder = "Lead", .name = "Breathy Whistle",
     .osc0 = Osc{.wave = WAVE_SINE, .gain = 4.0f, .pitch = {MOD_L0, 12.0f}},
     .osc1 = Osc{.wave = WAVE_NOISE, .gain = 0.6f, .octave = 2},
     .ampEnv = Env{0.06f, 0.2f, 0.9f, 0.15f},
     .lfo0 = LfoShape{5.0f, WAVE_SINE},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 5000.0f},
     .volume = 0.8f},
    {.folder = "Lead", .name = "Band Pass Screamer",
     .osc0 = Osc{.wave = WAVE_SAW, .gain = 3.0f},
     .osc1 = Osc{.wave = WAVE_SAW, .gain = 3.0f, .octave = 1, .detune = 9.0f},
     .ampEnv = Env{0.01f, 0.3f, 0.85f, 0.2f},
     .modEnv = Env{0.25f, 0.6f, 0.5f, 0.3f},
     .filter = FilterShape{.type = FILTER_BP, .cutoff = 1000.0f, .resonance = 0.6f, .cutoffMod = {MOD_E1, 2000.0f}},
     .volume = 0.24f},
    {.folder = "Lead", .name = "Chip Lead",
     .osc0 = Osc{.wave = WAVE_PULSE, .gain = 3.0f, .duty = 0.125f, .pitch = {MOD_L0, 25.0f}},
     .osc1 = Osc{.wave = WAVE_PULSE, .gain = 1.5f, .octave = -1},
     .ampEnv = Env{0.001f, 0.1f, 0.6f, 0.05f},
     .lfo0 = LfoShape{7.0f, WAVE_TRIANGLE},
     .volume = 0.68f},
    // Pad
    {.folder = "Pad", .name = "Warm Pad",
     .osc0 = Osc{.wave = WAVE_SAW, .gain = 2.5f, .detune = -7.0f},
     .osc1 = Osc{.wave = WAVE_SAW, .gain = 2.5f, .detune = 7.0f},
     .ampEnv = Env{0.8f, 1.0f, 0.85f, 1.6f},
     .modEnv = Env{1.5f, 2.0f, 0.6f, 2.0f},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 900.0f, .resonance = 0.15f, .cutoffMod = {MOD_E1, 800.0f}},
     .volume = 0.57f},
    {.folder = "Pad", .name = "Choir Pad",
     .osc0 = Osc{.wave = WAVE_TRIANGLE, .gain = 3.0f, .pitch = {MOD_L1, 6.0f}},
     .osc1 = Osc{.wave = WAVE_PULSE, .gain = 2.0f, .duty = 0.4f, .pulseWidth = {MOD_L0, 0.2f}},
     .ampEnv = Env{1.2f, 1.0f, 0.9f, 1.8f},
     .lfo0 = LfoShape{0.35f, WAVE_SINE},
     .lfo1 = LfoShape{4.5f, WAVE_SINE},
     .filter = FilterShape{.type = FILTER_BP, .cutoff = 900.0f, .resonance = 0.35f},
     .volume = 0.72f},
    {.folder = "Pad", .name = "Glass Pad",
     .osc0 = Osc{.wave = WAVE_SINE, .gain = 3.0f},
     .osc1 = Osc{.wave = WAVE_SINE, .gain = 1.5f, .octave = 1, .detune = 5.0f, .gainMod = {MOD_L0, 1.5f}},
     .ampEnv = Env{0.6f, 1.0f, 0.8f, 2.0f},
     .lfo0 = LfoShape{1.5f, WAVE_TRIANGLE},
     .filter = FilterShape{.type = FILTER_HP, .cutoff = 200.0f},
     .volume = 1.0f},
    {.folder = "Pad", .name = "Sweep Pad",
     .osc0 = Osc{.wave = WAVE_SAW, .gain = 2.5f},
     .osc1 = Osc{.wave = WAVE_PULSE, .gain = 2.0f, .detune = -5.0f, .duty = 0.35f},
     .ampEnv = Env{1.0f, 1.0f, 0.85f, 2.0f},
     .lfo1 = LfoShape{0.08f, WAVE_TRIANGLE},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 1400.0f, .resonance = 0.5f, .cutoffMod = {MOD_L1, 1200.0f}},
     .volume = 0.39f},
    {.folder = "Pad", .name = "Dark Strings",
     .osc0 = Osc{.wave = WAVE_SAW, .gain = 3.0f, .pitch = {MOD_L0, 5.0f}},
     .osc1 = Osc{.wave = WAVE_SAW, .gain = 2.0f, .octave = -1, .detune = -8.0f},
     .ampEnv = Env{0.5f, 0.5f, 0.8f, 1.2f},
     .lfo0 = LfoShape{5.0f, WAVE_SINE},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 1800.0f, .resonance = 0.1f},
     .volume = 0.74f},
    {.folder = "Pad", .name = "Air Pad",
     .osc0 = Osc{.wave = WAVE_SINE, .gain = 4.0f},
     .osc1 = Osc{.wave = WAVE_NOISE, .gain = 3.0f, .octave = 2},
     .ampEnv = Env{1.5f, 1.0f, 0.9f, 2.0f},
     .lfo1 = LfoShape{0.15f, WAVE_SINE},
     .filter = FilterShape{.type = FILTER_HP, .cutoff = 1500.0f, .resonance = 0.3f, .cutoffMod = {MOD_L1, 1000.0f}},
     .volume = 1.0f},
    // Keys
    {.folder = "Keys", .name = "Electric Piano",
     .osc0 = Osc{.wave = WAVE_SINE, .gain = 4.0f},
     .osc1 = Osc{.wave = WAVE_TRIANGLE, .gain = 1.2f, .octave = 1, .gainMod = {MOD_L0, 0.5f}},
     .ampEnv = Env{0.002f, 1.8f, 0.0f, 0.4f},
     .lfo0 = LfoShape{4.0f, WAVE_SINE},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 4000.0f},
     .volume = 0.81f},
    {.folder = "Keys", .name = "Drawbar Organ",
     .osc0 = Osc{.wave = WAVE_SINE, .gain = 3.0f, .pitch = {MOD_L0, 8.0f}},
     .osc1 = Osc{.wave = WAVE_TRIANGLE, .gain = 2.0f, .octave = 1, .pitch = {MOD_L0, 8.0f}},
     .ampEnv = Env{0.005f, 0.05f, 1.0f, 0.05f},
     .lfo0 = LfoShape{6.5f, WAVE_SINE},
     .volume = 0.78f},
    {.folder = "Keys", .name = "Clavinet",
     .osc0 = Osc{.wave = WAVE_PULSE, .gain = 3.0f, .duty = 0.2f},
     .osc1 = Osc{.wave = WAVE_PULSE, .gain = 1.5f, .octave = 1, .duty = 0.1f},
     .ampEnv = Env{0.001f, 0.5f, 0.3f, 0.08f},
     .modEnv = Env{0.001f, 0.15f, 0.0f, 0.05f},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 1500.0f, .resonance = 0.4f, .cutoffMod = {MOD_E1, 2500.0f}},
     .volume = 0.3f},
    {.folder = "Keys", .name = "Bell Keys",
     .osc0 = Osc{.wave = WAVE_SINE, .gain = 3.0f},
     .osc1 = Osc{.wave = WAVE_SINE, .gain = 1.0f, .octave = 2, .detune = 30.0f, .gainMod = {MOD_E1, 2.0f}},
     .ampEnv = Env{0.002f, 2.0f, 0.0f, 1.5f},
     .modEnv = Env{0.001f, 0.4f, 0.0f, 0.3f},
     .volume = 0.54f},
    {.folder = "Keys", .name = "Toy Piano",
     .osc0 = Osc{.wave = WAVE_TRIANGLE, .gain = 4.0f},
     .osc1 = Osc{.wave = WAVE_PULSE, .gain = 1.5f, .octave = 1, .duty = 0.25f},
     .ampEnv = Env{0.001f, 0.6f, 0.0f, 0.3f},
     .filter = FilterShape{.type = FILTER_HP, .cutoff = 400.0f},
     .volume = 0.92f},
    {.folder = "Keys", .name = "Tremolo Keys",
     .osc0 = Osc{.wave = WAVE_TRIANGLE, .gain = 3.0f, .gainMod = {MOD_L0, 0.8f}},
     .osc1 = Osc{.wave = WAVE_SAW, .gain = 1.0f},
     .ampEnv = Env{0.002f, 1.2f, 0.3f, 0.3f},
     .modEnv = Env{0.001f, 0.3f, 0.1f, 0.2f},
     .lfo0 = LfoShape{5.5f, WAVE_SINE},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 1500.0f, .resonance = 0.1f, .cutoffMod = {MOD_E1, 1500.0f}},
     .volume = 0.54f},
    // Pluck
    {.folder = "Pluck", .name = "Filter Pluck",
     .osc0 = Osc{.wave = WAVE_SAW, .gain = 3.0f},
     .osc1 = Osc{.wave = WAVE_PULSE, .gain = 2.0f, .detune = 5.0f},
     .ampEnv = Env{0.001f, 0.4f, 0.0f, 0.3f},
     .modEnv = Env{0.001f, 0.25f, 0.0f, 0.2f},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 300.0f, .resonance = 0.3f, .cutoffMod = {MOD_E1, 4000.0f}},
     .volume = 0.5f},
    {.folder = "Pluck", .name = "Harp",
     .osc0 = Osc{.wave = WAVE_TRIANGLE, .gain = 3.0f},
     .osc1 = Osc{.wave = WAVE_SINE, .gain = 1.5f, .octave = 1},
     .ampEnv = Env{0.001f, 1.5f, 0.0f, 1.2f},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 3000.0f},
     .volume = 0.71f},
    {.folder = "Pluck", .name = "Koto",
     .osc0 = Osc{.wave = WAVE_PULSE, .gain = 3.0f, .duty = 0.15f, .pitch = {MOD_E1, 30.0f}},
     .osc1 = Osc{.wave = WAVE_SAW, .gain = 1.5f, .detune = 4.0f},
     .ampEnv = Env{0.001f, 0.8f, 0.0f, 0.4f},
     .modEnv = Env{0.001f, 0.2f, 0.0f, 0.1f},
     .filter = FilterShape{.type = FILTER_BP, .cutoff = 1200.0f, .resonance = 0.5f, .cutoffMod = {MOD_E1, 1500.0f}},
     .volume = 0.46f},
    {.folder = "Pluck", .name = "Marimba",
     .osc0 = Osc{.wave = WAVE_SINE, .gain = 4.0f},
     .osc1 = Osc{.wave = WAVE_SINE, .gain = 1.0f, .octave = 2, .gainMod = {MOD_E1, 2.0f}},
     .ampEnv = Env{0.001f, 0.35f, 0.0f, 0.25f},
     .modEnv = Env{0.001f, 0.05f, 0.0f, 0.05f},
     .volume = 0.63f},
    {.folder = "Pluck", .name = "Muted Guitar",
     .osc0 = Osc{.wave = WAVE_SAW, .gain = 4.0f},
     .osc1 = Osc{.wave = WAVE_PULSE, .gain = 3.0f, .duty = 0.4f},
     .ampEnv = Env{0.001f, 0.18f, 0.0f, 0.1f},
     .modEnv = Env{0.001f, 0.08f, 0.0f, 0.05f},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 700.0f, .resonance = 0.2f, .cutoffMod = {MOD_E1, 1500.0f}},
     .volume = 1.0f},
    {.folder = "Pluck", .name = "Kalimba",
     .osc0 = Osc{.wave = WAVE_SINE, .gain = 4.0f},
     .osc1 = Osc{.wave = WAVE_SINE, .gain = 1.5f, .octave = 2, .detune = -20.0f},
     .ampEnv = Env{0.001f, 0.6f, 0.0f, 0.5f},
     .volume = 0.68f},
    // FX
    {.folder = "FX", .name = "Laser Zap",
     .osc0 = Osc{.wave = WAVE_SAW, .gain = 3.0f, .octave = 1, .pitch = {MOD_E1, 1200.0f}},
     .ampEnv = Env{0.001f, 0.35f, 0.0f, 0.1f},
     .modEnv = Env{0.001f, 0.3f, 0.0f, 0.1f},
     .volume = 0.4f},
    {.folder = "FX", .name = "Wind",
     .osc0 = Osc{.wave = WAVE_NOISE, .gain = 3.0f, .octave = 2},
     .osc1 = Osc{.wave = WAVE_NOISE, .gain = 2.0f, .octave = 1},
     .ampEnv = Env{1.0f, 1.0f, 0.9f, 2.0f},
     .lfo1 = LfoShape{0.2f, WAVE_SINE},
     .filter = FilterShape{.type = FILTER_BP, .cutoff = 800.0f, .resonance = 0.7f, .cutoffMod = {MOD_L1, 600.0f}},
     .volume = 0.7f},
    {.folder = "FX", .name = "Sample and Hold Bleeps",
     .osc0 = Osc{.wave = WAVE_PULSE, .gain = 2.5f, .octave = 1, .pitch = {MOD_L0, 1200.0f}},
     .ampEnv = Env{0.002f, 0.1f, 1.0f, 0.2f},
     .lfo0 = LfoShape{8.0f, WAVE_NOISE},
     .volume = 0.44f},
    {.folder = "FX", .name = "Resonant Sweep",
     .osc0 = Osc{.wave = WAVE_SAW, .gain = 1.5f},
     .osc1 = Osc{.wave = WAVE_SAW, .gain = 1.5f, .detune = 50.0f},
     .ampEnv = Env{0.3f, 1.0f, 0.9f, 1.5f},
     .lfo1 = LfoShape{0.5f, WAVE_TRIANGLE},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 2500.0f, .resonance = 0.8f, .cutoffMod = {MOD_L1, 2200.0f}},
     .volume = 0.46f},
    {.folder = "FX", .name = "Siren",
     .osc0 = Osc{.wave = WAVE_SINE, .gain = 3.0f, .pitch = {MOD_L0, 700.0f}},
     .osc1 = Osc{.wave = WAVE_SINE, .gain = 1.5f, .octave = 1, .pitch = {MOD_L0, 700.0f}},
     .ampEnv = Env{0.05f, 0.1f, 1.0f, 0.3f},
     .lfo0 = LfoShape{0.5f, WAVE_TRIANGLE},
     .volume = 0.76f},
    {.folder = "FX", .name = "Sample and Hold Filter",
     .osc0 = Osc{.wave = WAVE_SAW, .gain = 3.0f},
     .osc1 = Osc{.wave = WAVE_PULSE, .gain = 2.0f, .octave = -1},
     .ampEnv = Env{0.005f, 0.2f, 0.9f, 0.2f},
     .lfo0 = LfoShape{6.0f, WAVE_NOISE},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 1600.0f, .resonance = 0.6f, .cutoffMod = {MOD_L0, 1400.0f}},
     .volume = 0.43f},
    {.folder = "FX", .name = "Surf",
     .osc0 = Osc{.wave = WAVE_NOISE, .gain = 3.0f, .octave = 1, .gainMod = {MOD_L1, 1.0f}},
     .ampEnv = Env{1.5f, 1.0f, 0.9f, 2.0f},
     .lfo1 = LfoShape{0.12f, WAVE_SINE},
     .filter = FilterShape{.type = FILTER_LP, .cutoff = 1500.0f, .resonance = 0.2f, .cutoffMod = {MOD_L1, 1000.0f}},
     .volume = 0.33f},
};
// clang-format on

void shapeOscillator(Oscillator& o, const Osc& d)
{
    o.waveform = d.wave;
    o.gain = d.gain;
    o.active = 1;
    o.octave = d.octave;
    o.detune = d.detune;
    o.dutyCycle = d.duty;
    const Mod* mods[kModSlots] = {&d.pulseWidth, &d.pitch, &d.gainMod};
    for (int i = 0; i < kModSlots; ++i) {
        o.modRouting[i] = mods[i]->source;
        o.modDepth[i] = mods[i]->depth;
    }
}

void shapeEnvelope(Envelope& e, const Env& d)
{
    e.attack = d.attack;
    e.decay = d.decay;
    e.sustain = d.sustain;
    e.release = d.release;
}

// The initial sound with the description's differences.
void shape(Synth* synth, const Sound& s)
{
    synthResetPatch(synth);
    Voice& t = synth->voices[0];
    if (s.osc0) shapeOscillator(t.osc[0], *s.osc0);
    if (s.osc1) shapeOscillator(t.osc[1], *s.osc1);
    if (s.ampEnv) shapeEnvelope(t.ampEnv, *s.ampEnv);
    if (s.modEnv) shapeEnvelope(t.modEnv, *s.modEnv);
    const std::optional<LfoShape>* lfos[kLfoCount] = {&s.lfo0, &s.lfo1};
    for (int n = 0; n < kLfoCount; ++n) {
        if (!*lfos[n]) continue;
        synth->lfo[n].rate = (*lfos[n])->rate;
        synth->lfo[n].waveform = (*lfos[n])->wave;
        synth->lfo[n].active = 1;
    }
    if (s.filter) {
        Filter& f = t.filter;
        f.type = s.filter->type;
        f.cutoff = s.filter->cutoff;
        f.resonance = s.filter->resonance;
        f.active = 1;
        f.modRouting = s.filter->cutoffMod.source;
        f.modDepth = s.filter->cutoffMod.depth;
        f.resModRouting = s.filter->resonanceMod.source;
        f.resModDepth = s.filter->resonanceMod.depth;
    }
    synth->masterVolume = s.volume;
}

// Every value within the range its panel offers. Prints the first that is not.
bool withinPanelRanges(Synth* synth, const Sound& s)
{
    int count = 0;
    const SoundParam* params = soundParams(&count);
    for (int k = 0; k < count; ++k) {
        const ParamField& f = *params[k].field;
        const float v = f.type == PARAM_FLOAT ? *soundParamFloat(synth, params[k])
                                              : static_cast<float>(*soundParamInt(synth, params[k]));
        if (!(v >= f.min && v <= f.max)) {
            std::fprintf(stderr, "%s/%s: %s = %g is outside %g..%g\n", s.folder, s.name, params[k].key, v, f.min,
                         f.max);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR (writes the factory bank into DIR/patches)\n", argv[0]);
        return 2;
    }
    std::error_code ec;
    fs::create_directories(fs::path(argv[1]) / "patches", ec);
    fs::current_path(argv[1], ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }

    static Synth synth;
    synthInit(&synth, 48000.0f);
    std::set<fs::path> wanted;
    for (const Sound& s : kBank) {
        if (std::string(s.name).size() > kPatchNameSize - 1) {
            std::fprintf(stderr, "%s: longer than %d characters\n", s.name, kPatchNameSize - 1);
            return 1;
        }
        shape(&synth, s);
        if (!withinPanelRanges(&synth, s)) return 1;
        const fs::path path = fs::path("patches") / s.folder / (std::string(s.name) + ".json");
        fs::create_directory(path.parent_path(), ec);
        if (!patchSave(&synth, path.c_str())) {
            std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
            return 1;
        }
        wanted.insert(path.lexically_normal());
    }
    for (const fs::directory_entry& e : fs::recursive_directory_iterator("patches", ec)) {
        if (e.is_regular_file() && !wanted.count(e.path().lexically_normal())) fs::remove(e.path(), ec);
    }
    std::printf("%zu patches in %s/patches\n", wanted.size(), argv[1]);
    return 0;
}
