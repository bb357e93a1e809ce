#pragma once
// The instrument plugin's face to its host: its URI, the key of its state,
// its ports and its version. The plugin and the writer of its .ttl files
// both take the layout from here, and the parameters from synth/params.h.
//
// Hosts keep sessions by port index, so an index never changes once a
// release has shipped it. The released list (ports.cpp) holds the symbol of
// every released port by index: 0 the MIDI input, 1 and 2 the two audio
// outputs (the same mono signal on both), then the control inputs, each
// named by its sound parameter's patch-file key, and the voice lamps' output
// port. A sound parameter the list does not hold yet takes the next free
// index after the listed ones, in the order of the parameter tables,
// wherever it stands in the patch file, and so does the voice lamps' port
// (after them) until a release lists it. A
// listed symbol with no parameter of that key makes the layout unusable:
// the bundle writer fails the build and the plugin makes no instance, rather
// than moving a port or dropping one.
//
// Versions (lv2:minorVersion and lv2:microVersion in manifest.ttl), as LV2
// reads them: a host that finds the plugin twice loads the higher version,
// and an odd minor or micro number marks a development version. A release
// has an even minor version. A release that adds ports (a new sound
// parameter) lists them in the released list and in
// tests/lv2/golden_ports.txt and raises the minor version to the next even
// number, with micro 0; a release of fixes alone raises the micro version.
// Between releases, a build with parameters no release has shipped yet
// carries the released minor version plus one: a development version with
// ports appended.
#include <cstdint>

#include "synth/params.h"

// The project's address (as the About box gives it) and the plugin's place
// under it.
inline constexpr char kLv2PluginUri[] = "https://quavermill.example.org/lv2/quavermill";
// The state property holding the sound as patch-file text (an atom:String).
inline constexpr char kLv2PatchStateUri[] = "https://quavermill.example.org/lv2/quavermill#patch";
// The shared object's name inside the bundle.
inline constexpr char kLv2BinaryName[] = "quavermill.so";
// The plugin's own window (an X11 UI) and its shared object in the bundle.
inline constexpr char kLv2UiUri[] = "https://quavermill.example.org/lv2/quavermill#ui";
inline constexpr char kLv2UiBinaryName[] = "quavermill_ui.so";

// The version of the last release, and of every build whose ports are the
// released ones.
inline constexpr std::uint32_t kLv2ReleasedMinorVersion = 2;
inline constexpr std::uint32_t kLv2MicroVersion = 0;
static_assert(kLv2ReleasedMinorVersion > 0 && kLv2ReleasedMinorVersion % 2 == 0,
              "a release has an even minor version, and zero marks a pre-release");

inline constexpr std::uint32_t kLv2PortMidiIn = 0;
inline constexpr std::uint32_t kLv2PortOutLeft = 1;
inline constexpr std::uint32_t kLv2PortOutRight = 2;
inline constexpr std::uint32_t kLv2FirstControlPort = 3;
// The ports of the first versioned release (minor version 2): every host
// connects them. A port after them is lv2:connectionOptional, as LV2 asks
// of a port added to a released plugin; unconnected, its parameter keeps the
// value the sound gives it.
inline constexpr std::uint32_t kLv2RequiredPortCount = 52;
inline constexpr std::uint32_t kLv2MaxPorts = kLv2FirstControlPort + kMaxSoundParams + 1;

inline constexpr char kLv2MidiInSymbol[] = "midi_in";
inline constexpr char kLv2OutLeftSymbol[] = "out_L";
inline constexpr char kLv2OutRightSymbol[] = "out_R";
// The control output that tells which voices sound: bit i set while voice i
// plays, as a whole number 0..255 (the plugin's own window lights its voice
// lamps from it; any host may show it).
inline constexpr char kLv2VoicesSymbol[] = "voices_active";

// Every port by index: the control ports' parameters.
struct Lv2PortLayout {
    std::uint32_t count = 0;     // ports; 0 when the released list and the parameters disagree
    std::uint32_t released = 0;  // how many of them the released list holds
    const SoundParam* params[kLv2MaxPorts] = {};  // a control port's parameter; null for the others
    std::uint32_t voicesPort = 0;  // the voice lamps' output port
    char error[160] = "";        // why count is 0
};

// The layout of released symbols (by index) over a list of parameters.
Lv2PortLayout lv2MakePortLayout(const char* const* released, std::uint32_t releasedCount, const SoundParam* params,
                                int paramCount);
// The plugin's layout: the released list over soundParams(). Built once.
const Lv2PortLayout& lv2Ports();

// Every port: the three above, the control inputs and the voices' output; 0
// when the layout is unusable.
inline std::uint32_t lv2PortCount() { return lv2Ports().count; }
// How many ports follow the three above: one control input per sound
// parameter, and the voices' output (whose parameter is null).
inline std::uint32_t lv2ControlPortCount()
{
    return lv2PortCount() > kLv2FirstControlPort ? lv2PortCount() - kLv2FirstControlPort : 0;
}
// The voice lamps' output port.
inline std::uint32_t lv2VoicesPort() { return lv2Ports().voicesPort; }
// The sound parameter of a control input; null for any other index.
const SoundParam* lv2ControlPortParam(std::uint32_t port);
// The voices' bit mask as the output port carries it.
inline float lv2VoicesValue(std::uint32_t mask) { return static_cast<float>(mask & 0xFFu); }
// A port's symbol; null past the last port.
const char* lv2PortSymbol(std::uint32_t port);
// Whether a host may leave the port unconnected.
inline bool lv2PortOptional(std::uint32_t port) { return port >= kLv2RequiredPortCount; }
// The bundle's minor version: the released one, or the next (odd) one when
// ports were appended since.
std::uint32_t lv2MinorVersion(const Lv2PortLayout& layout = lv2Ports());
// The control port's default: the initial sound's value of its parameter.
float lv2ControlPortDefault(const SoundParam& p);
// Stores a control port's value into its parameter as the plugin takes it: a
// toggle is on above zero, a whole-number parameter takes the nearest whole
// number, and the patch reader's rules hold the value in range (a value it
// cannot use leaves the field). The plugin and its window both store so.
void lv2StorePortValue(Synth* synth, const SoundParam& p, float value);
// A control port's value as the synth's parameter holds it.
float lv2PortValueOf(const Synth* synth, const SoundParam& p);
