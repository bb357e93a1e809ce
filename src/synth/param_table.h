#pragma once
// The rows of the sound parameter tables, one list per kind of record.
//
// Each list below names every field of its record once, in the order of the
// patch file; everything that lists the fields of a record is generated from
// it: the field indexes (OSC_PARAM_* ... and the *_COUNT values), the tables
// of synth/params.cpp (kOscillatorParams ...), the ranges that the engine's
// clamps take (kOscillatorRanges ...) and the renderer's parameter columns
// (synth/render_state.h). A new parameter is its field in synth/synth.h, its
// row here and the formula that reads it.
//
// A row is
//   X(index, name, label, type, member, initial0, initial1, min, max, lowest, highest,
//     unit, decimals, names, controlOffset, flags)
// index: the field's enumerator; name: the last part of the patch-file key;
// member: the field within the record (offsetof(Record, member)); the rest as
// in ParamField (synth/params.h). The names of choices (kWaveformNames ...)
// and the enumerations of type, unit and flags are only spelt out here; they
// are looked up where a list is expanded into a table (synth/params.cpp).
#include <cstddef>

// Limits of what the engine plays sanely, for values beyond the panel ranges.
namespace param_limits {
constexpr float kLongestTime = 60.0f;         // seconds for a change of 1.0 in an envelope's level
constexpr float kWidestDetune = 2400.0f;      // cents either way: two octaves
constexpr float kWidestPitchDepth = 9600.0f;  // cents per unit of source: eight octaves
constexpr float kFastestLfo = 1000.0f;        // Hz
constexpr float kHighestCutoff = 24000.0f;    // the filter holds it to 0.499 x the sample rate anyway
}  // namespace param_limits

// clang-format off

// voice.osc[0], voice.osc[1]
#define QM_OSCILLATOR_PARAMS(X) \
    X(OSC_PARAM_WAVEFORM, "waveform", "Waveform", PARAM_CHOICE, waveform, 1, 1, 0, 5, 0, 5, \
      UNIT_NONE, 0, kWaveformNames, -1, PARAM_FILE_RANGED) \
    X(OSC_PARAM_DUTY_CYCLE, "dutyCycle", "Pulse width", PARAM_FLOAT, dutyCycle, 0.5f, 0.5f, 0.05f, 0.95f, 0, 1, \
      UNIT_PERCENT, 1, nullptr, 0, 0) \
    X(OSC_PARAM_DETUNE, "detune", "Tune", PARAM_FLOAT, detune, 0, 0, -100, 100, \
      -param_limits::kWidestDetune, param_limits::kWidestDetune, UNIT_CENTS, 1, nullptr, 1, 0) \
    X(OSC_PARAM_GAIN, "gain", "Gain", PARAM_FLOAT, gain, 4, 0, 0, 4, 0, 4, \
      UNIT_NONE, 2, nullptr, 2, 0) \
    X(OSC_PARAM_ACTIVE, "active", "Active", PARAM_SWITCH, active, 1, 0, 0, 1, 0, 1, \
      UNIT_NONE, 0, kSwitchNames, -1, PARAM_KEPT_BY_INIT) \
    X(OSC_PARAM_OCTAVE, "octave", "Octave", PARAM_INT, octave, 0, 0, -2, 2, -2, 2, \
      UNIT_OCTAVES, 0, nullptr, -1, PARAM_FILE_RANGED) \
    X(OSC_PARAM_MOD_ROUTING0, "modRouting0", "Pulse width mod source", PARAM_CHOICE, modRouting[0], 0, 0, 0, 4, 0, 4, \
      UNIT_NONE, 0, kSourceNames, -1, PARAM_KEPT_BY_INIT) \
    X(OSC_PARAM_MOD_ROUTING1, "modRouting1", "Pitch mod source", PARAM_CHOICE, modRouting[1], 0, 0, 0, 4, 0, 4, \
      UNIT_NONE, 0, kSourceNames, -1, PARAM_KEPT_BY_INIT) \
    X(OSC_PARAM_MOD_ROUTING2, "modRouting2", "Gain mod source", PARAM_CHOICE, modRouting[2], 0, 0, 0, 4, 0, 4, \
      UNIT_NONE, 0, kSourceNames, -1, PARAM_KEPT_BY_INIT) \
    X(OSC_PARAM_MOD_DEPTH0, "modDepth0", "Pulse width mod depth", PARAM_FLOAT, modDepth[0], 0, 0, -1, 1, -2, 2, \
      UNIT_PERCENT, 1, nullptr, 10, PARAM_KEPT_BY_INIT) \
    X(OSC_PARAM_MOD_DEPTH1, "modDepth1", "Pitch mod depth", PARAM_FLOAT, modDepth[1], 0, 0, -1200, 1200, \
      -param_limits::kWidestPitchDepth, param_limits::kWidestPitchDepth, UNIT_CENTS, 0, nullptr, 11, PARAM_KEPT_BY_INIT) \
    X(OSC_PARAM_MOD_DEPTH2, "modDepth2", "Gain mod depth", PARAM_FLOAT, modDepth[2], 0, 0, -4, 4, -8, 8, \
      UNIT_NONE, 2, nullptr, 12, PARAM_KEPT_BY_INIT) \
    X(OSC_PARAM_BAND_LIMITED, "bandLimited", "Band-limited", PARAM_SWITCH, bandLimited, 0, 0, 0, 1, 0, 1, \
      UNIT_NONE, 0, kSwitchNames, -1, PARAM_OPTIONAL)

// voice.ampEnv (instance 0), voice.modEnv (instance 1)
#define QM_ENVELOPE_PARAMS(X) \
    X(ENV_PARAM_ATTACK, "attack", "Attack", PARAM_FLOAT, attack, 0.005f, 0.005f, 0.001f, 2, 0, param_limits::kLongestTime, \
      UNIT_SECONDS, 3, nullptr, 0, 0) \
    X(ENV_PARAM_DECAY, "decay", "Decay", PARAM_FLOAT, decay, 0.1f, 0.5f, 0.001f, 2, 0, param_limits::kLongestTime, \
      UNIT_SECONDS, 3, nullptr, 1, 0) \
    X(ENV_PARAM_SUSTAIN, "sustain", "Sustain", PARAM_FLOAT, sustain, 0.7f, 0, 0, 1, 0, 1, \
      UNIT_PERCENT, 1, nullptr, 2, 0) \
    X(ENV_PARAM_RELEASE, "release", "Release", PARAM_FLOAT, release, 0.5f, 0.1f, 0.001f, 2, 0, param_limits::kLongestTime, \
      UNIT_SECONDS, 3, nullptr, 3, 0)

// voice.filter
#define QM_FILTER_PARAMS(X) \
    X(FILTER_PARAM_CUTOFF, "cutoff", "Cutoff", PARAM_FLOAT, cutoff, 8000, 8000, 20, 20000, 0, param_limits::kHighestCutoff, \
      UNIT_HZ, 0, nullptr, 0, 0) \
    X(FILTER_PARAM_RESONANCE, "resonance", "Resonance", PARAM_FLOAT, resonance, 0, 0, 0, 0.99f, 0, 0.99f, \
      UNIT_NONE, 2, nullptr, 1, 0) \
    X(FILTER_PARAM_TYPE, "type", "Filter type", PARAM_CHOICE, type, 0, 0, 0, 2, 0, 2, \
      UNIT_NONE, 0, kFilterTypeNames, -1, PARAM_FILE_RANGED) \
    X(FILTER_PARAM_ACTIVE, "active", "Active", PARAM_SWITCH, active, 0, 0, 0, 1, 0, 1, \
      UNIT_NONE, 0, kSwitchNames, -1, 0) \
    X(FILTER_PARAM_MOD_ROUTING, "modRouting", "Cutoff mod source", PARAM_CHOICE, modRouting, 0, 0, 0, 4, 0, 4, \
      UNIT_NONE, 0, kSourceNames, -1, 0) \
    X(FILTER_PARAM_MOD_DEPTH, "modDepth", "Cutoff mod depth", PARAM_FLOAT, modDepth, 0, 0, -20000, 20000, \
      -2 * param_limits::kHighestCutoff, 2 * param_limits::kHighestCutoff, UNIT_HZ, 0, nullptr, 2, 0) \
    X(FILTER_PARAM_RES_MOD_ROUTING, "resModRouting", "Resonance mod source", PARAM_CHOICE, resModRouting, 0, 0, 0, 4, 0, 4, \
      UNIT_NONE, 0, kSourceNames, -1, 0) \
    X(FILTER_PARAM_RES_MOD_DEPTH, "resModDepth", "Resonance mod depth", PARAM_FLOAT, resModDepth, 0, 0, -0.99f, 0.99f, -2, 2, \
      UNIT_NONE, 2, nullptr, 3, 0)

// synth.lfo[0], synth.lfo[1]
#define QM_LFO_PARAMS(X) \
    X(LFO_PARAM_RATE, "rate", "Rate", PARAM_FLOAT, rate, 1, 1, 0.01f, 20, 0, param_limits::kFastestLfo, \
      UNIT_HZ, 2, nullptr, 0, 0) \
    X(LFO_PARAM_WAVEFORM, "waveform", "Waveform", PARAM_CHOICE, waveform, 0, 0, 0, 5, 0, 5, \
      UNIT_NONE, 0, kWaveformNames, -1, PARAM_FILE_RANGED) \
    X(LFO_PARAM_ACTIVE, "active", "Active", PARAM_SWITCH, active, 0, 0, 0, 1, 0, 1, \
      UNIT_NONE, 0, kSwitchNames, -1, 0)

// The synth itself. The velocity sensitivity, the sync and the ring
// modulation are newer than the file format: saved only when they are not
// 0, so the file of a sound that does not use them is what it always was
// (as the oscillators' band-limiting switch).
#define QM_MASTER_PARAMS(X) \
    X(MASTER_PARAM_VOLUME, "volume", "Volume", PARAM_FLOAT, masterVolume, 0.8f, 0.8f, 0, 1, 0, 1, \
      UNIT_PERCENT, 1, nullptr, 0, 0) \
    X(MASTER_PARAM_PITCH_BEND_RANGE, "pitchBendRange", "Pitch bend range", PARAM_FLOAT, pitchBendRange, 2, 2, 1, 24, 0, 48, \
      UNIT_SEMITONES, 1, nullptr, 1, 0) \
    X(MASTER_PARAM_VELOCITY_SENSITIVITY, "velocitySensitivity", "Velocity sensitivity", PARAM_FLOAT, velocitySensitivity, \
      0, 0, 0, 1, 0, 1, UNIT_PERCENT, 0, nullptr, 2, PARAM_OPTIONAL) \
    X(MASTER_PARAM_OSC_SYNC, "oscSync", "Oscillator 1 sync", PARAM_SWITCH, oscSync, 0, 0, 0, 1, 0, 1, \
      UNIT_NONE, 0, kSwitchNames, -1, PARAM_OPTIONAL) \
    X(MASTER_PARAM_RING_MODULATION, "ringModulation", "Ring modulation", PARAM_FLOAT, ringModulation, \
      0, 0, 0, 1, 0, 1, UNIT_PERCENT, 0, nullptr, 3, PARAM_OPTIONAL)

// clang-format on

// The field indexes within each record's table, in the order of its list.
#define QM_PARAM_ENUMERATOR(index, ...) index,
enum OscillatorParam : int { QM_OSCILLATOR_PARAMS(QM_PARAM_ENUMERATOR) OSC_PARAM_COUNT };
enum EnvelopeParam : int { QM_ENVELOPE_PARAMS(QM_PARAM_ENUMERATOR) ENV_PARAM_COUNT };
enum FilterParam : int { QM_FILTER_PARAMS(QM_PARAM_ENUMERATOR) FILTER_PARAM_COUNT };
enum LfoParam : int { QM_LFO_PARAMS(QM_PARAM_ENUMERATOR) LFO_PARAM_COUNT };
enum MasterParam : int { QM_MASTER_PARAMS(QM_PARAM_ENUMERATOR) MASTER_PARAM_COUNT };
#undef QM_PARAM_ENUMERATOR

// The ranges of each record's fields, for the engine's own clamps to take
// at compile time (the panel range min..max, the sane range lowest..highest).
struct ParamRange {
    float min;
    float max;
    float lowest;
    float highest;
};
#define QM_PARAM_RANGE(index, name, label, type, member, initial0, initial1, min, max, lowest, highest, ...) \
    ParamRange{min, max, lowest, highest},
inline constexpr ParamRange kOscillatorRanges[OSC_PARAM_COUNT] = {QM_OSCILLATOR_PARAMS(QM_PARAM_RANGE)};
inline constexpr ParamRange kEnvelopeRanges[ENV_PARAM_COUNT] = {QM_ENVELOPE_PARAMS(QM_PARAM_RANGE)};
inline constexpr ParamRange kFilterRanges[FILTER_PARAM_COUNT] = {QM_FILTER_PARAMS(QM_PARAM_RANGE)};
inline constexpr ParamRange kLfoRanges[LFO_PARAM_COUNT] = {QM_LFO_PARAMS(QM_PARAM_RANGE)};
inline constexpr ParamRange kMasterRanges[MASTER_PARAM_COUNT] = {QM_MASTER_PARAMS(QM_PARAM_RANGE)};
#undef QM_PARAM_RANGE
