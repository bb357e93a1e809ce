#pragma once
// The instrument plugin's face to its host: its URI, the key of its state,
// and its ports. Index 0 is the MIDI input, 1 and 2 the two audio outputs
// (the same mono signal on both), and from 3 on one control input for each
// sound parameter, in the order of the patch file, with the parameter's
// patch-file key as its symbol. The plugin and the writer of its .ttl files
// both take the layout from here, and the parameters from synth/params.h.
#include <cstdint>

struct SoundParam;

// The project's address (as the About box gives it) and the plugin's place
// under it.
inline constexpr char kLv2PluginUri[] = "https://quavermill.example.org/lv2/quavermill";
// The state property holding the sound as patch-file text (an atom:String).
inline constexpr char kLv2PatchStateUri[] = "https://quavermill.example.org/lv2/quavermill#patch";
// The shared object's name inside the bundle.
inline constexpr char kLv2BinaryName[] = "quavermill.so";

inline constexpr std::uint32_t kLv2PortMidiIn = 0;
inline constexpr std::uint32_t kLv2PortOutLeft = 1;
inline constexpr std::uint32_t kLv2PortOutRight = 2;
inline constexpr std::uint32_t kLv2FirstControlPort = 3;

inline constexpr char kLv2MidiInSymbol[] = "midi_in";
inline constexpr char kLv2OutLeftSymbol[] = "out_L";
inline constexpr char kLv2OutRightSymbol[] = "out_R";

// How many control ports there are: one per sound parameter.
std::uint32_t lv2ControlPortCount();
// Every port: the three above and the control ports.
inline std::uint32_t lv2PortCount() { return kLv2FirstControlPort + lv2ControlPortCount(); }
// The sound parameter of a control port; null for any other index.
const SoundParam* lv2ControlPortParam(std::uint32_t port);
// The control port's default: the initial sound's value of its parameter.
float lv2ControlPortDefault(const SoundParam& p);
