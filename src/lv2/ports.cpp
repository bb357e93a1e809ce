/*
 * Builds the plugin's table of ports by matching released symbols to sound parameters by key, then
 * tells from it which parameter or symbol an index has and which minor version a layout carries.
 * The plugin's own table is built at the first call of lv2Ports(), and the lookups by index read
 * that one copy. A list that fails a check gives a table whose count is 0, so those lookups return
 * null for every index. The last functions carry values between a port's float and the synth's
 * field, by the field's type.
 */
#include "lv2/ports.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "patch_format/patch_file.h"

namespace {

// Every port a release has shipped, by index. A release appends the ports of
// its new parameters here and to tests/lv2/golden_ports.txt; nothing listed
// ever moves or goes.
// clang-format off
const char* const kReleasedPorts[] = {
    // Minor version 2.
    // 0..2
    kLv2MidiInSymbol, kLv2OutLeftSymbol, kLv2OutRightSymbol,
    // 3..14
    "osc0_waveform", "osc0_dutyCycle", "osc0_detune", "osc0_gain", "osc0_active", "osc0_octave",
    "osc0_modRouting0", "osc0_modRouting1", "osc0_modRouting2", "osc0_modDepth0", "osc0_modDepth1",
    "osc0_modDepth2",
    // 15..26
    "osc1_waveform", "osc1_dutyCycle", "osc1_detune", "osc1_gain", "osc1_active", "osc1_octave",
    "osc1_modRouting0", "osc1_modRouting1", "osc1_modRouting2", "osc1_modDepth0", "osc1_modDepth1",
    "osc1_modDepth2",
    // 27..34
    "ampEnv_attack", "ampEnv_decay", "ampEnv_sustain", "ampEnv_release",
    "modEnv_attack", "modEnv_decay", "modEnv_sustain", "modEnv_release",
    // 35..40
    "lfo0_rate", "lfo0_waveform", "lfo0_active",
    "lfo1_rate", "lfo1_waveform", "lfo1_active",
    // 41..48
    "filter_cutoff", "filter_resonance", "filter_type", "filter_active", "filter_modRouting",
    "filter_modDepth", "filter_resModRouting", "filter_resModDepth",
    // 49..51
    "master_volume", "master_pitchBendRange", "master_velocitySensitivity",
};
// clang-format on
static_assert(std::size(kReleasedPorts) >= kLv2RequiredPortCount, "the required ports are released ones");

const char* const kFixedPorts[kLv2FirstControlPort] = {kLv2MidiInSymbol, kLv2OutLeftSymbol, kLv2OutRightSymbol};

// Leaves count at its default 0, which marks the layout as failed. vsnprintf cuts a message too
// long for the error field and still ends it with a zero.
__attribute__((format(printf, 1, 2))) Lv2PortLayout broken(const char* format, ...)
{
    Lv2PortLayout layout;
    va_list args;
    va_start(args, format);
    std::vsnprintf(layout.error, sizeof layout.error, format, args);
    va_end(args);
    return layout;
}

}  // namespace

Lv2PortLayout lv2MakePortLayout(const char* const* released, std::uint32_t releasedCount, const SoundParam* params,
                                int paramCount)
{
    // Checked before anything is indexed, since placed below holds kMaxSoundParams entries.
    if (paramCount < 0 || paramCount > kMaxSoundParams) return broken("%d sound parameters", paramCount);
    if (releasedCount < kLv2FirstControlPort) return broken("%u released ports, without the audio ones", releasedCount);
    for (std::uint32_t i = 0; i < kLv2FirstControlPort; ++i) {
        if (std::strcmp(released[i], kFixedPorts[i]) != 0) {
            return broken("released port %u is \"%s\", where the plugin has its MIDI input and audio outputs", i,
                          released[i]);
        }
    }
    Lv2PortLayout layout;
    bool placed[kMaxSoundParams] = {};
    for (std::uint32_t i = kLv2FirstControlPort; i < releasedCount; ++i) {
        if (std::strcmp(released[i], kLv2VoicesSymbol) == 0) {
            // Zero can stand for "not placed yet" because this loop starts at index 3.
            if (layout.voicesPort) return broken("released port %u \"%s\" is listed twice", i, released[i]);
            layout.voicesPort = i;
            continue;
        }
        int k = 0;
        while (k < paramCount && std::strcmp(params[k].key, released[i]) != 0) ++k;
        if (k == paramCount) {
            return broken("released port %u \"%s\" has no sound parameter of that key: a released port never goes",
                          i, released[i]);
        }
        // Refusing repeats also bounds the write below: each earlier index used up a parameter or
        // the single voices' place, so i stays under kLv2MaxPorts however long the list is.
        if (placed[k]) return broken("released port %u \"%s\" is listed twice", i, released[i]);
        placed[k] = true;
        layout.params[i] = &params[k];
    }
    // The parameters no release has shipped yet, after the released ports.
    std::uint32_t next = releasedCount;
    for (int k = 0; k < paramCount; ++k) {
        if (!placed[k]) layout.params[next++] = &params[k];
    }
    // Comes after the loop above so that an unlisted voices' port is last. With 52 released ports
    // and one parameter not among them, the parameter takes 52, the voices 53, and count becomes
    // 54.
    if (!layout.voicesPort) layout.voicesPort = next++;
    layout.count = next;
    layout.released = releasedCount;
    return layout;
}

const Lv2PortLayout& lv2Ports()
{
    static const Lv2PortLayout kLayout = [] {
        int count = 0;
        const SoundParam* params = soundParams(&count);
        return lv2MakePortLayout(kReleasedPorts, static_cast<std::uint32_t>(std::size(kReleasedPorts)), params, count);
    }();
    return kLayout;
}

const SoundParam* lv2ControlPortParam(std::uint32_t port)
{
    return port < lv2PortCount() ? lv2Ports().params[port] : nullptr;
}

const char* lv2PortSymbol(std::uint32_t port)
{
    if (port >= lv2PortCount()) return nullptr;
    if (port < kLv2FirstControlPort) return kFixedPorts[port];
    // The voices' port is tested first because its params entry is null.
    return port == lv2Ports().voicesPort ? kLv2VoicesSymbol : lv2Ports().params[port]->key;
}

std::uint32_t lv2MinorVersion(const Lv2PortLayout& layout)
{
    // The released list here lacks the voices' port, so a usable layout counts at least 53 against
    // 52 and yields 3. A failed one has both at 0 and yields 2.
    return layout.count > layout.released ? kLv2ReleasedMinorVersion + 1 : kLv2ReleasedMinorVersion;
}

float lv2ControlPortDefault(const SoundParam& p) { return paramInitial(*p.field, p.group->instance); }

void lv2StorePortValue(Synth* synth, const SoundParam& p, float value)
{
    double v = value;
    if (p.field->type == PARAM_SWITCH) {
        // 0.3 gives 1; 0, -1 and NaN give 0.
        v = v > 0.0 ? 1.0 : 0.0;  // a toggle is on above zero
    } else if (p.field->type != PARAM_FLOAT) {
        // Halves round away from zero: 2.5 becomes 3.
        v = std::round(v);
    }
    patchStoreValue(synth, p, v);
}

float lv2PortValueOf(const Synth* synth, const SoundParam& p)
{
    Synth* s = const_cast<Synth*>(synth);  // read only
    return p.field->type == PARAM_FLOAT ? *soundParamFloat(s, p) : static_cast<float>(*soundParamInt(s, p));
}
