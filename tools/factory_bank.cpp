// quavermill-factory-bank: writes the factory bank, DIR/patches/<Folder>/<Name>.json, from the sound
// descriptions below, through the program's own patch writer.
//
// Each sound names only what differs from the initial sound, as patch-file
// keys and values; every value is checked against the range its panel
// control offers, and levels are kept so that a chord of several voices does
// not clip (the output is 0.1 x master volume x the sum of the voices, and a
// voice's oscillators are averaged, not added). Files of the bank that are no
// longer described are removed.
//
// tools/make-factory-patches builds this and runs it on assets/.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "patch/patch_library.h"
#include "patch_format/patch_file.h"
#include "synth/params.h"
#include "synth/synth.h"

namespace fs = std::filesystem;

namespace {

// One parameter of a sound by its patch-file key, and its value: a whole
// number for the choices (waveforms, sources, the filter type), the
// switches and the octave.
struct Setting {
    // The pointer refers to a string literal in kBank, which lives as long as the program, so
    // copying a Setting copies no text. The spelling has to match a key that soundParamByKey
    // knows; the compiler cannot check that, so a typing error only shows when the tool runs.
    const char* key;
    // One float serves all kinds of parameter. The table can write -1 or WAVE_SAW here without a
    // cast because braces accept a constant that a float holds exactly; an int that is not a
    // constant would not compile. shape() turns the whole numbers back into int before it stores
    // them.
    float value;
};

// One row of kBank. Folder and name together decide the output path, so the pair has to be unique:
// a second row with the same pair would be saved over the first. What the settings leave out keeps
// the value synthResetPatch gives it, so a change to the initial sound also changes every row that
// relies on it.
struct Sound {
    // Becomes one directory below patches, as it stands. main() creates just that single level for
    // each sound, so the text should be a plain directory name without a slash.
    const char* folder;
    // Becomes the file name once ".json" is added, so "Sub Bass" in folder "Bass" ends up as
    // patches/Bass/Sub Bass.json. main() limits its length before anything is written for the
    // sound. Renaming a sound writes a new file, and the sweep at the end of main() then deletes
    // the one with the old name.
    const char* name;
    // The order is free, since each setting writes one parameter and no key may come twice. An
    // empty list is valid and gives the initial sound itself. The levels are not measured anywhere
    // in this tool: whoever raises a gain has to weigh master_volume again by hand. With 0.83, for
    // example, each voice enters the output at 0.1 x 0.83 = 0.083 of its own level.
    std::vector<Setting> settings;
};

// clang-format off
const Sound kBank[] = {
    // Bass
    {"Bass", "Sub Bass",
     {{"osc0_waveform", WAVE_SINE}, {"osc0_octave", -1}, {"osc1_gain", 1.2f}, {"osc1_active", 1},
      {"osc1_octave", -1}, {"ampEnv_attack", 0.003f}, {"ampEnv_decay", 0.2f}, {"ampEnv_sustain", 0.9f},
      {"ampEnv_release", 0.12f}, {"filter_cutoff", 500}, {"filter_active", 1}, {"master_volume", 0.83f}}},
    {"Bass", "Acid Bass",
     {{"osc0_waveform", WAVE_SAW}, {"osc0_gain", 2.5f}, {"osc0_octave", -1}, {"ampEnv_attack", 0.002f},
      {"ampEnv_decay", 0.25f}, {"ampEnv_sustain", 0.6f}, {"ampEnv_release", 0.08f}, {"modEnv_attack", 0.001f},
      {"modEnv_decay", 0.18f}, {"filter_cutoff", 220}, {"filter_resonance", 0.72f}, {"filter_active", 1},
      {"filter_modRouting", MOD_E1}, {"filter_modDepth", 2600}, {"master_volume", 0.27f}}},
    {"Bass", "Pulse Width Bass",
     {{"osc0_waveform", WAVE_PULSE}, {"osc0_dutyCycle", 0.3f}, {"osc0_gain", 3}, {"osc0_octave", -1},
      {"osc0_modRouting0", MOD_L0}, {"osc0_modDepth0", 0.15f}, {"osc1_waveform", WAVE_SAW}, {"osc1_detune", -4},
      {"osc1_gain", 1.5f}, {"osc1_active", 1}, {"osc1_octave", -2}, {"ampEnv_attack", 0.004f},
      {"ampEnv_decay", 0.3f}, {"ampEnv_sustain", 0.75f}, {"ampEnv_release", 0.1f}, {"modEnv_attack", 0.002f},
      {"modEnv_decay", 0.3f}, {"modEnv_sustain", 0.2f}, {"lfo0_rate", 0.6f}, {"lfo0_active", 1},
      {"filter_cutoff", 700}, {"filter_resonance", 0.3f}, {"filter_active", 1}, {"filter_modRouting", MOD_E1},
      {"filter_modDepth", 1200}, {"master_volume", 0.5f}}},
    {"Bass", "Octave Bass",
     {{"osc0_waveform", WAVE_SAW}, {"osc0_gain", 3}, {"osc0_octave", -1}, {"osc1_waveform", WAVE_SAW},
      {"osc1_detune", 4}, {"osc1_gain", 3}, {"osc1_active", 1}, {"osc1_octave", -2}, {"ampEnv_attack", 0.003f},
      {"ampEnv_decay", 0.4f}, {"ampEnv_release", 0.1f}, {"modEnv_attack", 0.001f}, {"modEnv_decay", 0.25f},
      {"modEnv_sustain", 0.3f}, {"filter_cutoff", 600}, {"filter_resonance", 0.2f}, {"filter_active", 1},
      {"filter_modRouting", MOD_E1}, {"filter_modDepth", 1500}, {"master_volume", 0.32f}}},
    {"Bass", "Rubber Bass",
     {{"osc0_waveform", WAVE_SINE}, {"osc0_octave", -1}, {"osc0_modRouting1", MOD_E1}, {"osc0_modDepth1", 700},
      {"osc1_waveform", WAVE_PULSE}, {"osc1_gain", 1.5f}, {"osc1_active", 1}, {"osc1_octave", -1},
      {"ampEnv_attack", 0.002f}, {"ampEnv_decay", 0.35f}, {"ampEnv_sustain", 0.5f}, {"ampEnv_release", 0.1f},
      {"modEnv_attack", 0.001f}, {"modEnv_decay", 0.08f}, {"modEnv_release", 0.05f}, {"filter_cutoff", 1200},
      {"filter_active", 1}, {"master_volume", 0.75f}}},
    {"Bass", "Reese Bass",
     {{"osc0_waveform", WAVE_SAW}, {"osc0_detune", -12}, {"osc0_gain", 3}, {"osc0_octave", -1},
      {"osc1_waveform", WAVE_SAW}, {"osc1_detune", 12}, {"osc1_gain", 3}, {"osc1_active", 1}, {"osc1_octave", -1},
      {"ampEnv_attack", 0.01f}, {"ampEnv_decay", 0.5f}, {"ampEnv_sustain", 0.85f}, {"ampEnv_release", 0.15f},
      {"lfo1_rate", 0.2f}, {"lfo1_waveform", WAVE_TRIANGLE}, {"lfo1_active", 1}, {"filter_cutoff", 1100},
      {"filter_resonance", 0.25f}, {"filter_active", 1}, {"filter_modRouting", MOD_L1}, {"filter_modDepth", 400},
      {"master_volume", 0.28f}}},
    // Lead
    {"Lead", "Vibrato Lead",
     {{"osc0_waveform", WAVE_SAW}, {"osc0_gain", 3}, {"osc0_modRouting1", MOD_L0}, {"osc0_modDepth1", 18},
      {"osc1_waveform", WAVE_PULSE}, {"osc1_gain", 1.5f}, {"osc1_active", 1}, {"osc1_octave", 1},
      {"osc1_modRouting1", MOD_L0}, {"osc1_modDepth1", 18}, {"ampEnv_attack", 0.02f}, {"ampEnv_decay", 0.2f},
      {"ampEnv_sustain", 0.8f}, {"ampEnv_release", 0.25f}, {"lfo0_rate", 5.5f}, {"lfo0_active", 1},
      {"filter_cutoff", 3500}, {"filter_resonance", 0.2f}, {"filter_active", 1}, {"master_volume", 1}}},
    {"Lead", "Square Lead",
     {{"osc0_waveform", WAVE_PULSE}, {"osc0_gain", 3}, {"osc1_waveform", WAVE_PULSE}, {"osc1_dutyCycle", 0.25f},
      {"osc1_detune", 3}, {"osc1_gain", 1.5f}, {"osc1_active", 1}, {"osc1_octave", 1}, {"ampEnv_decay", 0.3f},
      {"ampEnv_sustain", 0.75f}, {"ampEnv_release", 0.15f}, {"modEnv_decay", 0.4f}, {"modEnv_sustain", 0.3f},
      {"modEnv_release", 0.2f}, {"filter_cutoff", 2000}, {"filter_resonance", 0.3f}, {"filter_active", 1},
      {"filter_modRouting", MOD_E1}, {"filter_modDepth", 1500}, {"master_volume", 0.3f}}},
    {"Lead", "Pulse Width Lead",
     {{"osc0_waveform", WAVE_PULSE}, {"osc0_gain", 3}, {"osc0_modRouting0", MOD_L1}, {"osc0_modDepth0", 0.35f},
      {"osc1_waveform", WAVE_PULSE}, {"osc1_detune", 6}, {"osc1_gain", 3}, {"osc1_active", 1},
      {"osc1_modRouting0", MOD_L1}, {"osc1_modDepth0", -0.35f}, {"ampEnv_attack", 0.01f}, {"ampEnv_decay", 0.2f},
      {"ampEnv_sustain", 0.85f}, {"ampEnv_release", 0.2f}, {"lfo1_rate", 3}, {"lfo1_waveform", WAVE_TRIANGLE},
      {"lfo1_active", 1}, {"filter_cutoff", 3000}, {"filter_resonance", 0.15f}, {"filter_active", 1},
      {"master_volume", 0.25f}}},
    {"Lead", "Breathy Whistle",
     {{"osc0_waveform", WAVE_SINE}, {"osc0_modRouting1", MOD_L0}, {"osc0_modDepth1", 12},
      {"osc1_waveform", WAVE_NOISE}, {"osc1_gain", 0.6f}, {"osc1_active", 1}, {"osc1_octave", 2},
      {"ampEnv_attack", 0.06f}, {"ampEnv_decay", 0.2f}, {"ampEnv_sustain", 0.9f}, {"ampEnv_release", 0.15f},
      {"lfo0_rate", 5}, {"lfo0_active", 1}, {"filter_cutoff", 5000}, {"filter_active", 1}}},
    {"Lead", "Band Pass Screamer",
     {{"osc0_waveform", WAVE_SAW}, {"osc0_gain", 3}, {"osc1_waveform", WAVE_SAW}, {"osc1_detune", 9},
      {"osc1_gain", 3}, {"osc1_active", 1}, {"osc1_octave", 1}, {"ampEnv_attack", 0.01f}, {"ampEnv_decay", 0.3f},
      {"ampEnv_sustain", 0.85f}, {"ampEnv_release", 0.2f}, {"modEnv_attack", 0.25f}, {"modEnv_decay", 0.6f},
      {"modEnv_sustain", 0.5f}, {"modEnv_release", 0.3f}, {"filter_cutoff", 1000}, {"filter_resonance", 0.6f},
      {"filter_type", FILTER_BP}, {"filter_active", 1}, {"filter_modRouting", MOD_E1}, {"filter_modDepth", 2000},
      {"master_volume", 0.24f}}},
    {"Lead", "Chip Lead",
     {{"osc0_waveform", WAVE_PULSE}, {"osc0_dutyCycle", 0.125f}, {"osc0_gain", 3}, {"osc0_modRouting1", MOD_L0},
      {"osc0_modDepth1", 25}, {"osc1_waveform", WAVE_PULSE}, {"osc1_gain", 1.5f}, {"osc1_active", 1},
      {"osc1_octave", -1}, {"ampEnv_attack", 0.001f}, {"ampEnv_sustain", 0.6f}, {"ampEnv_release", 0.05f},
      {"lfo0_rate", 7}, {"lfo0_waveform", WAVE_TRIANGLE}, {"lfo0_active", 1}, {"master_volume", 0.68f}}},
    // Pad
    {"Pad", "Warm Pad",
     {{"osc0_waveform", WAVE_SAW}, {"osc0_detune", -7}, {"osc0_gain", 2.5f}, {"osc1_waveform", WAVE_SAW},
      {"osc1_detune", 7}, {"osc1_gain", 2.5f}, {"osc1_active", 1}, {"ampEnv_attack", 0.8f}, {"ampEnv_decay", 1},
      {"ampEnv_sustain", 0.85f}, {"ampEnv_release", 1.6f}, {"modEnv_attack", 1.5f}, {"modEnv_decay", 2},
      {"modEnv_sustain", 0.6f}, {"modEnv_release", 2}, {"filter_cutoff", 900}, {"filter_resonance", 0.15f},
      {"filter_active", 1}, {"filter_modRouting", MOD_E1}, {"filter_modDepth", 800}, {"master_volume", 0.57f}}},
    {"Pad", "Choir Pad",
     {{"osc0_gain", 3}, {"osc0_modRouting1", MOD_L1}, {"osc0_modDepth1", 6}, {"osc1_waveform", WAVE_PULSE},
      {"osc1_dutyCycle", 0.4f}, {"osc1_gain", 2}, {"osc1_active", 1}, {"osc1_modRouting0", MOD_L0},
      {"osc1_modDepth0", 0.2f}, {"ampEnv_attack", 1.2f}, {"ampEnv_decay", 1}, {"ampEnv_sustain", 0.9f},
      {"ampEnv_release", 1.8f}, {"lfo0_rate", 0.35f}, {"lfo0_active", 1}, {"lfo1_rate", 4.5f}, {"lfo1_active", 1},
      {"filter_cutoff", 900}, {"filter_resonance", 0.35f}, {"filter_type", FILTER_BP}, {"filter_active", 1},
      {"master_volume", 0.72f}}},
    {"Pad", "Glass Pad",
     {{"osc0_waveform", WAVE_SINE}, {"osc0_gain", 3}, {"osc1_waveform", WAVE_SINE}, {"osc1_detune", 5},
      {"osc1_gain", 1.5f}, {"osc1_active", 1}, {"osc1_octave", 1}, {"osc1_modRouting2", MOD_L0},
      {"osc1_modDepth2", 1.5f}, {"ampEnv_attack", 0.6f}, {"ampEnv_decay", 1}, {"ampEnv_sustain", 0.8f},
      {"ampEnv_release", 2}, {"lfo0_rate", 1.5f}, {"lfo0_waveform", WAVE_TRIANGLE}, {"lfo0_active", 1},
      {"filter_cutoff", 200}, {"filter_type", FILTER_HP}, {"filter_active", 1}, {"master_volume", 1}}},
    {"Pad", "Sweep Pad",
     {{"osc0_waveform", WAVE_SAW}, {"osc0_gain", 2.5f}, {"osc1_waveform", WAVE_PULSE}, {"osc1_dutyCycle", 0.35f},
      {"osc1_detune", -5}, {"osc1_gain", 2}, {"osc1_active", 1}, {"ampEnv_attack", 1}, {"ampEnv_decay", 1},
      {"ampEnv_sustain", 0.85f}, {"ampEnv_release", 2}, {"lfo1_rate", 0.08f}, {"lfo1_waveform", WAVE_TRIANGLE},
      {"lfo1_active", 1}, {"filter_cutoff", 1400}, {"filter_resonance", 0.5f}, {"filter_active", 1},
      {"filter_modRouting", MOD_L1}, {"filter_modDepth", 1200}, {"master_volume", 0.39f}}},
    {"Pad", "Dark Strings",
     {{"osc0_waveform", WAVE_SAW}, {"osc0_gain", 3}, {"osc0_modRouting1", MOD_L0}, {"osc0_modDepth1", 5},
      {"osc1_waveform", WAVE_SAW}, {"osc1_detune", -8}, {"osc1_gain", 2}, {"osc1_active", 1}, {"osc1_octave", -1},
      {"ampEnv_attack", 0.5f}, {"ampEnv_decay", 0.5f}, {"ampEnv_sustain", 0.8f}, {"ampEnv_release", 1.2f},
      {"lfo0_rate", 5}, {"lfo0_active", 1}, {"filter_cutoff", 1800}, {"filter_resonance", 0.1f},
      {"filter_active", 1}, {"master_volume", 0.74f}}},
    {"Pad", "Air Pad",
     {{"osc0_waveform", WAVE_SINE}, {"osc1_waveform", WAVE_NOISE}, {"osc1_gain", 3}, {"osc1_active", 1},
      {"osc1_octave", 2}, {"ampEnv_attack", 1.5f}, {"ampEnv_decay", 1}, {"ampEnv_sustain", 0.9f},
      {"ampEnv_release", 2}, {"lfo1_rate", 0.15f}, {"lfo1_active", 1}, {"filter_cutoff", 1500},
      {"filter_resonance", 0.3f}, {"filter_type", FILTER_HP}, {"filter_active", 1}, {"filter_modRouting", MOD_L1},
      {"filter_modDepth", 1000}, {"master_volume", 1}}},
    // Keys
    {"Keys", "Electric Piano",
     {{"osc0_waveform", WAVE_SINE}, {"osc1_gain", 1.2f}, {"osc1_active", 1}, {"osc1_octave", 1},
      {"osc1_modRouting2", MOD_L0}, {"osc1_modDepth2", 0.5f}, {"ampEnv_attack", 0.002f}, {"ampEnv_decay", 1.8f},
      {"ampEnv_sustain", 0}, {"ampEnv_release", 0.4f}, {"lfo0_rate", 4}, {"lfo0_active", 1},
      {"filter_cutoff", 4000}, {"filter_active", 1}, {"master_volume", 0.81f}}},
    {"Keys", "Drawbar Organ",
     {{"osc0_waveform", WAVE_SINE}, {"osc0_gain", 3}, {"osc0_modRouting1", MOD_L0}, {"osc0_modDepth1", 8},
      {"osc1_gain", 2}, {"osc1_active", 1}, {"osc1_octave", 1}, {"osc1_modRouting1", MOD_L0},
      {"osc1_modDepth1", 8}, {"ampEnv_decay", 0.05f}, {"ampEnv_sustain", 1}, {"ampEnv_release", 0.05f},
      {"lfo0_rate", 6.5f}, {"lfo0_active", 1}, {"master_volume", 0.78f}}},
    {"Keys", "Clavinet",
     {{"osc0_waveform", WAVE_PULSE}, {"osc0_dutyCycle", 0.2f}, {"osc0_gain", 3}, {"osc1_waveform", WAVE_PULSE},
      {"osc1_dutyCycle", 0.1f}, {"osc1_gain", 1.5f}, {"osc1_active", 1}, {"osc1_octave", 1},
      {"ampEnv_attack", 0.001f}, {"ampEnv_decay", 0.5f}, {"ampEnv_sustain", 0.3f}, {"ampEnv_release", 0.08f},
      {"modEnv_attack", 0.001f}, {"modEnv_decay", 0.15f}, {"modEnv_release", 0.05f}, {"filter_cutoff", 1500},
      {"filter_resonance", 0.4f}, {"filter_active", 1}, {"filter_modRouting", MOD_E1}, {"filter_modDepth", 2500},
      {"master_volume", 0.3f}}},
    {"Keys", "Bell Keys",
     {{"osc0_waveform", WAVE_SINE}, {"osc0_gain", 3}, {"osc1_waveform", WAVE_SINE}, {"osc1_detune", 30},
      {"osc1_gain", 1}, {"osc1_active", 1}, {"osc1_octave", 2}, {"osc1_modRouting2", MOD_E1},
      {"osc1_modDepth2", 2}, {"ampEnv_attack", 0.002f}, {"ampEnv_decay", 2}, {"ampEnv_sustain", 0},
      {"ampEnv_release", 1.5f}, {"modEnv_attack", 0.001f}, {"modEnv_decay", 0.4f}, {"modEnv_release", 0.3f},
      {"master_volume", 0.54f}}},
    {"Keys", "Toy Piano",
     {{"osc1_waveform", WAVE_PULSE}, {"osc1_dutyCycle", 0.25f}, {"osc1_gain", 1.5f}, {"osc1_active", 1},
      {"osc1_octave", 1}, {"ampEnv_attack", 0.001f}, {"ampEnv_decay", 0.6f}, {"ampEnv_sustain", 0},
      {"ampEnv_release", 0.3f}, {"filter_cutoff", 400}, {"filter_type", FILTER_HP}, {"filter_active", 1},
      {"master_volume", 0.92f}}},
    {"Keys", "Tremolo Keys",
     {{"osc0_gain", 3}, {"osc0_modRouting2", MOD_L0}, {"osc0_modDepth2", 0.8f}, {"osc1_waveform", WAVE_SAW},
      {"osc1_gain", 1}, {"osc1_active", 1}, {"ampEnv_attack", 0.002f}, {"ampEnv_decay", 1.2f},
      {"ampEnv_sustain", 0.3f}, {"ampEnv_release", 0.3f}, {"modEnv_attack", 0.001f}, {"modEnv_decay", 0.3f},
      {"modEnv_sustain", 0.1f}, {"modEnv_release", 0.2f}, {"lfo0_rate", 5.5f}, {"lfo0_active", 1},
      {"filter_cutoff", 1500}, {"filter_resonance", 0.1f}, {"filter_active", 1}, {"filter_modRouting", MOD_E1},
      {"filter_modDepth", 1500}, {"master_volume", 0.54f}}},
    // Pluck
    {"Pluck", "Filter Pluck",
     {{"osc0_waveform", WAVE_SAW}, {"osc0_gain", 3}, {"osc1_waveform", WAVE_PULSE}, {"osc1_detune", 5},
      {"osc1_gain", 2}, {"osc1_active", 1}, {"ampEnv_attack", 0.001f}, {"ampEnv_decay", 0.4f},
      {"ampEnv_sustain", 0}, {"ampEnv_release", 0.3f}, {"modEnv_attack", 0.001f}, {"modEnv_decay", 0.25f},
      {"modEnv_release", 0.2f}, {"filter_cutoff", 300}, {"filter_resonance", 0.3f}, {"filter_active", 1},
      {"filter_modRouting", MOD_E1}, {"filter_modDepth", 4000}, {"master_volume", 0.5f}}},
    {"Pluck", "Harp",
     {{"osc0_gain", 3}, {"osc1_waveform", WAVE_SINE}, {"osc1_gain", 1.5f}, {"osc1_active", 1}, {"osc1_octave", 1},
      {"ampEnv_attack", 0.001f}, {"ampEnv_decay", 1.5f}, {"ampEnv_sustain", 0}, {"ampEnv_release", 1.2f},
      {"filter_cutoff", 3000}, {"filter_active", 1}, {"master_volume", 0.71f}}},
    {"Pluck", "Koto",
     {{"osc0_waveform", WAVE_PULSE}, {"osc0_dutyCycle", 0.15f}, {"osc0_gain", 3}, {"osc0_modRouting1", MOD_E1},
      {"osc0_modDepth1", 30}, {"osc1_waveform", WAVE_SAW}, {"osc1_detune", 4}, {"osc1_gain", 1.5f},
      {"osc1_active", 1}, {"ampEnv_attack", 0.001f}, {"ampEnv_decay", 0.8f}, {"ampEnv_sustain", 0},
      {"ampEnv_release", 0.4f}, {"modEnv_attack", 0.001f}, {"modEnv_decay", 0.2f}, {"filter_cutoff", 1200},
      {"filter_resonance", 0.5f}, {"filter_type", FILTER_BP}, {"filter_active", 1}, {"filter_modRouting", MOD_E1},
      {"filter_modDepth", 1500}, {"master_volume", 0.46f}}},
    {"Pluck", "Marimba",
     {{"osc0_waveform", WAVE_SINE}, {"osc1_waveform", WAVE_SINE}, {"osc1_gain", 1}, {"osc1_active", 1},
      {"osc1_octave", 2}, {"osc1_modRouting2", MOD_E1}, {"osc1_modDepth2", 2}, {"ampEnv_attack", 0.001f},
      {"ampEnv_decay", 0.35f}, {"ampEnv_sustain", 0}, {"ampEnv_release", 0.25f}, {"modEnv_attack", 0.001f},
      {"modEnv_decay", 0.05f}, {"modEnv_release", 0.05f}, {"master_volume", 0.63f}}},
    {"Pluck", "Muted Guitar",
     {{"osc0_waveform", WAVE_SAW}, {"osc1_waveform", WAVE_PULSE}, {"osc1_dutyCycle", 0.4f}, {"osc1_gain", 3},
      {"osc1_active", 1}, {"ampEnv_attack", 0.001f}, {"ampEnv_decay", 0.18f}, {"ampEnv_sustain", 0},
      {"ampEnv_release", 0.1f}, {"modEnv_attack", 0.001f}, {"modEnv_decay", 0.08f}, {"modEnv_release", 0.05f},
      {"filter_cutoff", 700}, {"filter_resonance", 0.2f}, {"filter_active", 1}, {"filter_modRouting", MOD_E1},
      {"filter_modDepth", 1500}, {"master_volume", 1}}},
    {"Pluck", "Kalimba",
     {{"osc0_waveform", WAVE_SINE}, {"osc1_waveform", WAVE_SINE}, {"osc1_detune", -20}, {"osc1_gain", 1.5f},
      {"osc1_active", 1}, {"osc1_octave", 2}, {"ampEnv_attack", 0.001f}, {"ampEnv_decay", 0.6f},
      {"ampEnv_sustain", 0}, {"master_volume", 0.68f}}},
    // FX
    {"FX", "Laser Zap",
     {{"osc0_waveform", WAVE_SAW}, {"osc0_gain", 3}, {"osc0_octave", 1}, {"osc0_modRouting1", MOD_E1},
      {"osc0_modDepth1", 1200}, {"ampEnv_attack", 0.001f}, {"ampEnv_decay", 0.35f}, {"ampEnv_sustain", 0},
      {"ampEnv_release", 0.1f}, {"modEnv_attack", 0.001f}, {"modEnv_decay", 0.3f}, {"master_volume", 0.4f}}},
    {"FX", "Wind",
     {{"osc0_waveform", WAVE_NOISE}, {"osc0_gain", 3}, {"osc0_octave", 2}, {"osc1_waveform", WAVE_NOISE},
      {"osc1_gain", 2}, {"osc1_active", 1}, {"osc1_octave", 1}, {"ampEnv_attack", 1}, {"ampEnv_decay", 1},
      {"ampEnv_sustain", 0.9f}, {"ampEnv_release", 2}, {"lfo1_rate", 0.2f}, {"lfo1_active", 1},
      {"filter_cutoff", 800}, {"filter_resonance", 0.7f}, {"filter_type", FILTER_BP}, {"filter_active", 1},
      {"filter_modRouting", MOD_L1}, {"filter_modDepth", 600}, {"master_volume", 0.7f}}},
    {"FX", "Sample and Hold Bleeps",
     {{"osc0_waveform", WAVE_PULSE}, {"osc0_gain", 2.5f}, {"osc0_octave", 1}, {"osc0_modRouting1", MOD_L0},
      {"osc0_modDepth1", 1200}, {"ampEnv_attack", 0.002f}, {"ampEnv_sustain", 1}, {"ampEnv_release", 0.2f},
      {"lfo0_rate", 8}, {"lfo0_waveform", WAVE_NOISE}, {"lfo0_active", 1}, {"master_volume", 0.44f}}},
    {"FX", "Resonant Sweep",
     {{"osc0_waveform", WAVE_SAW}, {"osc0_gain", 1.5f}, {"osc1_waveform", WAVE_SAW}, {"osc1_detune", 50},
      {"osc1_gain", 1.5f}, {"osc1_active", 1}, {"ampEnv_attack", 0.3f}, {"ampEnv_decay", 1},
      {"ampEnv_sustain", 0.9f}, {"ampEnv_release", 1.5f}, {"lfo1_rate", 0.5f}, {"lfo1_waveform", WAVE_TRIANGLE},
      {"lfo1_active", 1}, {"filter_cutoff", 2500}, {"filter_resonance", 0.8f}, {"filter_active", 1},
      {"filter_modRouting", MOD_L1}, {"filter_modDepth", 2200}, {"master_volume", 0.46f}}},
    {"FX", "Siren",
     {{"osc0_waveform", WAVE_SINE}, {"osc0_gain", 3}, {"osc0_modRouting1", MOD_L0}, {"osc0_modDepth1", 700},
      {"osc1_waveform", WAVE_SINE}, {"osc1_gain", 1.5f}, {"osc1_active", 1}, {"osc1_octave", 1},
      {"osc1_modRouting1", MOD_L0}, {"osc1_modDepth1", 700}, {"ampEnv_attack", 0.05f}, {"ampEnv_sustain", 1},
      {"ampEnv_release", 0.3f}, {"lfo0_rate", 0.5f}, {"lfo0_waveform", WAVE_TRIANGLE}, {"lfo0_active", 1},
      {"master_volume", 0.76f}}},
    {"FX", "Sample and Hold Filter",
     {{"osc0_waveform", WAVE_SAW}, {"osc0_gain", 3}, {"osc1_waveform", WAVE_PULSE}, {"osc1_gain", 2},
      {"osc1_active", 1}, {"osc1_octave", -1}, {"ampEnv_decay", 0.2f}, {"ampEnv_sustain", 0.9f},
      {"ampEnv_release", 0.2f}, {"lfo0_rate", 6}, {"lfo0_waveform", WAVE_NOISE}, {"lfo0_active", 1},
      {"filter_cutoff", 1600}, {"filter_resonance", 0.6f}, {"filter_active", 1}, {"filter_modRouting", MOD_L0},
      {"filter_modDepth", 1400}, {"master_volume", 0.43f}}},
    {"FX", "Surf",
     {{"osc0_waveform", WAVE_NOISE}, {"osc0_gain", 3}, {"osc0_octave", 1}, {"osc0_modRouting2", MOD_L1},
      {"osc0_modDepth2", 1}, {"ampEnv_attack", 1.5f}, {"ampEnv_decay", 1}, {"ampEnv_sustain", 0.9f},
      {"ampEnv_release", 2}, {"lfo1_rate", 0.12f}, {"lfo1_active", 1}, {"filter_cutoff", 1500},
      {"filter_resonance", 0.2f}, {"filter_active", 1}, {"filter_modRouting", MOD_L1}, {"filter_modDepth", 1000},
      {"master_volume", 0.33f}}},
};
// clang-format on

// The initial sound with the description's settings. Prints the first
// setting that names no parameter, names one twice, is not a whole number
// where one is wanted or lies outside the range its panel offers.
bool shape(Synth* synth, const Sound& s)
{
    // The same Synth is used for sound after sound, so it has to go back to the initial sound
    // first. Acid Bass, for example, says nothing about osc1_active; without this call it would
    // keep the 1 that Sub Bass set just before it, and its patch would depend on its place in the
    // table.
    synthResetPatch(synth);
    // Holds std::string rather than const char* so that keys are compared by their text. Two equal
    // literals may have different addresses, and a set of pointers could then miss a repeated key.
    std::set<std::string> named;
    // Settings are written to the synth as they pass, not after all of them have been checked.
    // When this function returns false the synth therefore holds part of the sound, and the caller
    // must not save it.
    for (const Setting& set : s.settings) {
        // Gives the description of the parameter, or null for a key that is none. The description
        // leads both to the range and type of the value and, through soundParamFloat or
        // soundParamInt, to its place in this synth.
        const SoundParam* p = soundParamByKey(set.key);
        // The null test comes first, so an unknown key is never put in the set. For a known key,
        // insert() does the lookup and the recording in one step: its second member is false when
        // the key was there already. A repeat is refused even with an equal value, since it would
        // otherwise silently override the earlier one.
        if (!p || !named.insert(set.key).second) {
            // Both causes share this message, and p tells them apart: it is null only when the
            // lookup failed, so a non-null p here means the key was repeated.
            std::fprintf(stderr, "%s/%s: %s is %s\n", s.folder, s.name, set.key,
                         p ? "set twice" : "not a parameter");
            return false;
        }
        // p cannot be null from here on, because the test above has returned for that case.
        const ParamField& f = *p->field;
        // Both ends of the range are allowed. The condition is written as a negated "inside" test
        // so that a NaN, for which both comparisons are false, is refused too; the form "less than
        // min or greater than max" would let it through. It also has to come before the conversion
        // to int below, which is undefined for a float that does not fit.
        if (!(set.value >= f.min && set.value <= f.max)) {
            // Prints the limits along with the value, so that the row can be corrected without
            // looking up the parameter's description.
            std::fprintf(stderr, "%s/%s: %s = %g is outside %g..%g\n", s.folder, s.name, set.key, set.value, f.min,
                         f.max);
            return false;
        }
        // The type decides which accessor is used, because float parameters and all the others are
        // reached through pointers of different types. Everything that is not PARAM_FLOAT,
        // switches and choices included, has to be a whole number. An octave of -1 equals its own
        // trunc() and is stored as the int -1; 0.5 would be cut to 0, differs from it, and goes to
        // the error branch instead of being rounded unnoticed.
        if (f.type == PARAM_FLOAT) {
            *soundParamFloat(synth, *p) = set.value;
        } else if (set.value == std::trunc(set.value)) {
            *soundParamInt(synth, *p) = static_cast<int>(set.value);
        } else {
            // Reached only by a value that is inside the range but has a fraction, as the range
            // has been tested already.
            std::fprintf(stderr, "%s/%s: %s = %g is not a whole number\n", s.folder, s.name, set.key, set.value);
            return false;
        }
    }
    // Every setting has been found, checked and stored, so the synth now holds the complete sound
    // and may be saved.
    return true;
}

}  // namespace

// Runs in three steps: enter DIR, shape and save each sound of kBank while noting its path, then
// delete the files under patches that were not noted. The deletion has to come last, when the set
// of paths is complete. An error in any sound ends the run before it, so a faulty row removes
// nothing, though the sounds ahead of it have been written by then. Returns 0 on success, 1 when a
// step fails and 2 for a wrong command line.
int main(int argc, char** argv)
{
    // Exactly one argument is taken; there is no default directory, because the run deletes files
    // below the one it is given.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR (writes the factory bank into DIR/patches)\n", argv[0]);
        return 2;
    }
    // Passing an error_code picks the overloads that report a failure through it instead of
    // throwing, so that the tool can print its own message and return a status.
    std::error_code ec;
    // Creates DIR itself as well when it is missing, along with any parents. Directories that
    // exist already are not an error, so the tool can be run again on the same place.
    fs::create_directories(fs::path(argv[1]) / "patches", ec);
    // From here on every path is relative to DIR. That keeps the paths noted while saving and the
    // paths found by the sweep in the same form, both starting with "patches". A relative argv[1]
    // no longer leads to DIR after this call, so it is used below only as text for messages.
    fs::current_path(argv[1], ec);
    // Stopping here matters: without the change of directory, the saving and the deletion below
    // would work on a patches folder in whatever directory the tool was started from.
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }

    // Static storage starts out zeroed and keeps the structure off the stack.
    static Synth synth;
    // Needed once only, ahead of the loop; between sounds, the synthResetPatch call in shape() is
    // enough.
    synthInit(&synth, 48000.0f);
    // The paths of the files this run has written, which is also the list of what the sweep must
    // keep.
    std::set<fs::path> wanted;
    // Goes through the table in its own order and stops at the first sound that fails, so one run
    // reports one faulty sound at most.
    for (const Sound& s : kBank) {
        // The longest name allowed is one less than kPatchNameSize. size() counts bytes, not
        // characters, so an accented letter in UTF-8 takes up two or more of them.
        if (std::string(s.name).size() > kPatchNameSize - 1) {
            std::fprintf(stderr, "%s: longer than %d characters\n", s.name, kPatchNameSize - 1);
            return 1;
        }
        // shape() has already printed the reason. Leaving here keeps a half-shaped sound from
        // reaching patchSave.
        if (!shape(&synth, s)) return 1;
        // The "/" operator puts the separators in, while ".json" is joined to the name as a string
        // first. Appending it with "/" would make it a further path component instead of an
        // ending.
        const fs::path path = fs::path("patches") / s.folder / (std::string(s.name) + ".json");
        // Most sounds find their folder made by an earlier one, and an existing directory is no
        // error. One level is enough, since patches was created at the start.
        fs::create_directory(path.parent_path(), ec);
        // Saves whatever the synth holds at this moment, so it has to follow shape() for the same
        // sound directly.
        if (!patchSave(&synth, path.c_str())) {
            std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
            return 1;
        }
        // Noted only after the save has succeeded. The path is normalised as text, without
        // touching the disk, in the same way as the sweep does it, because the set compares paths
        // component by component and not by the file they lead to.
        wanted.insert(path.lexically_normal());
    }
    // Starts from the relative "patches", so each entry's path has the form patches/Bass/Sub
    // Bass.json, just like those in wanted. An absolute starting path would match none of them,
    // and the files just written would be deleted.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator("patches", ec)) {
        // Looks only at whether the path was noted, not at the ending or the content: any other
        // regular file below patches goes too, so nothing made by hand should be kept there.
        // Directories are passed over, which means that a folder whose last sound has been dropped
        // from the table stays behind empty.
        if (e.is_regular_file() && !wanted.count(e.path().lexically_normal())) fs::remove(e.path(), ec);
    }
    // Counts the distinct paths written in this run; files removed by the sweep do not enter into
    // it.
    std::printf("%zu patches in %s/patches\n", wanted.size(), argv[1]);
    return 0;
}
