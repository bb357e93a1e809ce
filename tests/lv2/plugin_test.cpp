// The plugin through a real host library (lilv), loaded from the build tree
// as LV2_PATH=build/lv2 finds it: its ports as the generated .ttl files
// describe them, the samples it plays against the offline renderer's, its
// control ports against the keys of a patch file, its state, its presets,
// its shared object and its installation.
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio_capture.h"
#include "lv2/plugin.h"
#include "lv2/ports.h"
#include "lv2_host.h"
#include "midi/midi.h"
#include "midi/render_span.h"
#include "offline/offline_render.h"
#include "patch_format/patch_file.h"
#include "process.h"
#include "synth/params.h"
#include "synth/synth.h"
#include "temp_dir.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

Lv2World& world()
{
    static Lv2World w(LV2_BUILD_PATH);
    return w;
}

// Messages, packed as the decoder takes them.
TimedMessage on(std::int64_t at, int note, int velocity = 100, int channel = 0)
{
    return {at, static_cast<unsigned>(0x90 | channel) | static_cast<unsigned>(note) << 8 |
                    static_cast<unsigned>(velocity) << 16};
}
TimedMessage off(std::int64_t at, int note, int channel = 0)
{
    return {at, static_cast<unsigned>(0x80 | channel) | static_cast<unsigned>(note) << 8};
}
TimedMessage cc(std::int64_t at, int controller, int value)
{
    return {at, 0xB0u | static_cast<unsigned>(controller) << 8 | static_cast<unsigned>(value) << 16};
}
TimedMessage bend(std::int64_t at, int value)  // 0..16383, 8192 at rest
{
    return {at, 0xE0u | static_cast<unsigned>(value & 0x7F) << 8 | static_cast<unsigned>(value >> 7) << 16};
}

// The offline renderer, as quavermill-render drives it: the initial sound,
// or a patch file loaded as the program loads one, then the messages at
// their samples. Rendering may stop at any sample and go on.
class Reference {
public:
    Reference(const std::vector<TimedMessage>& messages, std::int64_t frames, const fs::path& patch = {})
    {
        offlineEngineInit(synth_.get(), midi_.get());
        if (!patch.empty()) {
            EXPECT_EQ(patchLoad(synth_.get(), patch.c_str()), 1) << patch;
        }
        for (const TimedMessage& m : messages) song_.events.push_back({m.sample, m.packed});
        song_.lengthSamples = frames;
        offlineRenderStart(&render_, synth_.get(), midi_.get(), &song_, 0);
    }
    Synth* synth() { return synth_.get(); }
    // The next `frames` samples (fewer at the end).
    std::vector<std::int16_t> next(std::int64_t frames)
    {
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames));
        std::int64_t done = 0;
        while (done < frames) {
            const int n = offlineRenderNext(&render_, out.data() + done,
                                            static_cast<int>(std::min<std::int64_t>(frames - done, 4096)));
            if (n == 0) break;
            done += n;
        }
        out.resize(static_cast<std::size_t>(done));
        return out;
    }

private:
    std::unique_ptr<Synth> synth_{new Synth{}};
    std::unique_ptr<MidiContext> midi_{new MidiContext{}};
    Song song_;
    OfflineRender render_{};
};

// The messages in [from, to), counted from `from`.
std::vector<TimedMessage> slice(const std::vector<TimedMessage>& messages, std::int64_t from, std::int64_t to)
{
    std::vector<TimedMessage> out;
    for (const TimedMessage& m : messages) {
        if (m.sample >= from && m.sample < to) out.push_back({m.sample - from, m.packed});
    }
    return out;
}

// The first sample at which the plugin's output is not the reference's
// 16-bit sample divided by 32768; -1 when every one is.
std::int64_t firstMismatch(const std::vector<float>& plugin, const std::vector<std::int16_t>& reference,
                           std::size_t from = 0)
{
    if (plugin.size() != reference.size()) return static_cast<std::int64_t>(std::min(plugin.size(), reference.size()));
    for (std::size_t i = from; i < plugin.size(); ++i) {
        if (plugin[i] * 32768.0f != static_cast<float>(reference[i])) return static_cast<std::int64_t>(i);
    }
    return -1;
}

int peak(const std::vector<float>& s)
{
    float p = 0;
    for (const float v : s) p = std::max(p, std::fabs(v));
    return static_cast<int>(p * 32768.0f);
}

std::string factoryPatch(const std::string& name) { return std::string(FACTORY_BANK) + "/" + name + ".json"; }

// A musical workout: a chord that needs more than eight voices, notes on
// other channels, a velocity-0 note-off, pitch bend, the sustain pedal,
// messages the decoder ignores, several messages at one sample, and notes
// at the edges of 64- and 8192-sample blocks.
std::vector<TimedMessage> workout()
{
    std::vector<TimedMessage> m;
    for (int i = 0; i < 10; ++i) m.push_back(on(100, 48 + 3 * i));
    m.push_back({2000, 0xC0u | 5u << 8});  // program change: ignored
    m.push_back({2000, 0xD0u | 64u << 8});  // channel pressure: ignored
    m.push_back(bend(3000, 12000));
    m.push_back(off(4000, 48));
    m.push_back(on(4000, 50, 0));  // velocity 0: a note-off
    m.push_back(cc(5000, 64, 127));  // pedal down
    for (int i = 2; i < 6; ++i) m.push_back(off(5100 + i, 48 + 3 * i));
    m.push_back(on(8191, 72, 90, 3));
    m.push_back(on(8192, 76, 90, 9));
    m.push_back(off(8193, 72, 3));
    m.push_back(bend(9000, 8192));
    m.push_back(cc(12000, 64, 0));  // pedal up: the held notes release
    m.push_back(on(16383, 60));
    m.push_back(on(16384, 67));
    m.push_back(cc(20000, 123, 0));  // all notes off
    m.push_back(on(24000, 69));
    m.push_back(off(40000, 69));
    return m;
}
constexpr std::int64_t kWorkoutFrames = 60000;

}  // namespace

TEST(Lv2Plugin, PortsAreTheMidiInputTwoOutputsAndOneControlPerPatchKey)
{
    const LilvPlugin* plugin = world().plugin();
    ASSERT_NE(plugin, nullptr) << "no plugin " << kLv2PluginUri << " in " << LV2_BUILD_PATH;
    LilvWorld* w = world().world();
    EXPECT_TRUE(lilv_world_ask(w, lilv_plugin_get_uri(plugin), world().node(LILV_NS_RDF "type"),
                               world().node(LV2_CORE__InstrumentPlugin)));
    EXPECT_TRUE(lilv_plugin_has_extension_data(plugin, world().node(LV2_STATE__interface)));
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    EXPECT_EQ(lilv_nodes_size(required), 1u);
    EXPECT_TRUE(lilv_nodes_contains(required, world().node(LV2_URID__map)));
    lilv_nodes_free(required);

    int count = 0;
    const SoundParam* params = soundParams(&count);
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    ASSERT_EQ(ports, 3u + static_cast<unsigned>(count) + 1u) << "the voices' output follows the controls";
    auto port = [&](std::uint32_t i) { return lilv_plugin_get_port_by_index(plugin, i); };
    auto is = [&](std::uint32_t i, const char* cls) { return lilv_port_is_a(plugin, port(i), world().node(cls)); };
    auto symbol = [&](std::uint32_t i) { return std::string(lilv_node_as_string(lilv_port_get_symbol(plugin, port(i)))); };

    EXPECT_TRUE(is(0, LV2_CORE__InputPort) && is(0, LV2_ATOM__AtomPort));
    EXPECT_TRUE(lilv_port_supports_event(plugin, port(0), world().node(LV2_MIDI__MidiEvent)));
    EXPECT_EQ(symbol(0), "midi_in");
    for (std::uint32_t i : {1u, 2u}) EXPECT_TRUE(is(i, LV2_CORE__OutputPort) && is(i, LV2_CORE__AudioPort)) << i;
    EXPECT_EQ(symbol(1), "out_L");
    EXPECT_EQ(symbol(2), "out_R");

    // One control port for each parameter, at the index the port layout
    // gives it (the golden test below holds the indexes themselves).
    std::set<std::string> keys, controls;
    for (int k = 0; k < count; ++k) keys.insert(params[k].key);
    // The voices' output, an optional whole number 0..255 (a bit per voice).
    const std::uint32_t voices = lv2VoicesPort();
    EXPECT_EQ(symbol(voices), "voices_active");
    EXPECT_TRUE(is(voices, LV2_CORE__OutputPort) && is(voices, LV2_CORE__ControlPort));
    EXPECT_TRUE(lilv_port_has_property(plugin, port(voices), world().node(LV2_CORE__connectionOptional)));
    for (std::uint32_t i = 3; i < ports; ++i) {
        if (i == voices) continue;
        ASSERT_NE(lv2ControlPortParam(i), nullptr) << i;
        const SoundParam& p = *lv2ControlPortParam(i);
        const ParamField& f = *p.field;
        SCOPED_TRACE(p.key);
        EXPECT_TRUE(is(i, LV2_CORE__InputPort) && is(i, LV2_CORE__ControlPort));
        EXPECT_EQ(symbol(i), p.key);
        controls.insert(symbol(i));
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin, port(i), &def, &min, &max);
        ASSERT_TRUE(def && min && max);
        EXPECT_EQ(lilv_node_as_float(def), paramInitial(f, p.group->instance));
        EXPECT_EQ(lilv_node_as_float(min), f.min);
        EXPECT_EQ(lilv_node_as_float(max), f.max);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);

        auto has = [&](const char* property) {
            return lilv_port_has_property(plugin, port(i), world().node(property));
        };
        EXPECT_EQ(has(LV2_CORE__integer), f.type == PARAM_INT || f.type == PARAM_CHOICE);
        EXPECT_EQ(has(LV2_CORE__enumeration), f.type == PARAM_CHOICE);
        EXPECT_EQ(has(LV2_CORE__toggled), f.type == PARAM_SWITCH);
        EXPECT_EQ(has(LV2_CORE__connectionOptional), i >= kLv2RequiredPortCount);

        // Every whole value of an integer or a choice is named, as the panel names it.
        std::set<std::pair<int, std::string>> points, expected;
        LilvScalePoints* sp = lilv_port_get_scale_points(plugin, port(i));
        LILV_FOREACH (scale_points, it, sp) {
            const LilvScalePoint* point = lilv_scale_points_get(sp, it);
            points.insert({lilv_node_as_int(lilv_scale_point_get_value(point)),
                           lilv_node_as_string(lilv_scale_point_get_label(point))});
        }
        lilv_scale_points_free(sp);
        if (f.type == PARAM_INT || f.type == PARAM_CHOICE) {
            for (int v = static_cast<int>(f.min); v <= static_cast<int>(f.max); ++v) {
                char label[64];
                paramFormat(f, static_cast<float>(v), label, sizeof label);
                expected.insert({v, label});
            }
        }
        EXPECT_EQ(points, expected);
    }
    EXPECT_EQ(controls, keys);
}

// Hosts keep a session's ports by index. Every port a release has shipped
// stands where tests/lv2/golden_ports.txt has it, in the bundle as a host
// reads it; a port after them is a parameter no release has shipped yet,
// which a host may leave unconnected and which makes the bundle a
// development version (an odd minor version, one above the release's).
TEST(Lv2Plugin, ReleasedPortsKeepTheirIndexAndNewOnesAreAppended)
{
    std::vector<std::string> golden;  // "index symbol"
    std::istringstream lines(readFile(GOLDEN_PORTS));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#') golden.push_back(line);
    }
    ASSERT_GE(golden.size(), kLv2RequiredPortCount);

    const LilvPlugin* plugin = world().plugin();
    ASSERT_NE(plugin, nullptr);
    std::vector<std::string> bundle;
    for (std::uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        bundle.push_back(std::to_string(lilv_port_get_index(plugin, port)) + " " +
                         lilv_node_as_string(lilv_port_get_symbol(plugin, port)));
    }
    ASSERT_GE(bundle.size(), golden.size());
    // The released list is the golden one: a release appends to both.
    ASSERT_EQ(lv2Ports().released, golden.size());
    for (std::uint32_t i = 0; i < golden.size(); ++i) {
        EXPECT_EQ(bundle[i], golden[i]) << "in the bundle";
        EXPECT_EQ(std::to_string(i) + " " + lv2PortSymbol(i), golden[i]) << "in the released list";
    }
    for (std::uint32_t i = static_cast<std::uint32_t>(golden.size()); i < bundle.size(); ++i) {
        EXPECT_TRUE(lilv_port_has_property(plugin, lilv_plugin_get_port_by_index(plugin, i),
                                           world().node(LV2_CORE__connectionOptional)))
            << bundle[i];
    }

    // The version hosts compare, from the manifest.
    auto version = [&](const char* property) {
        LilvNode* n = lilv_world_get(world().world(), lilv_plugin_get_uri(plugin), world().node(property), nullptr);
        const int v = n && lilv_node_is_int(n) ? lilv_node_as_int(n) : -1;
        lilv_node_free(n);
        return v;
    };
    const bool appended = bundle.size() > golden.size();
    EXPECT_EQ(version(LV2_CORE__minorVersion), static_cast<int>(kLv2ReleasedMinorVersion + (appended ? 1 : 0)));
    EXPECT_EQ(version(LV2_CORE__microVersion), static_cast<int>(kLv2MicroVersion));
}

// The same samples as the offline renderer, whatever the block size.
struct SameSamplesCase {
    std::uint32_t block;
    const char* patch;  // a factory patch, or null for the initial sound
};

void PrintTo(const SameSamplesCase& c, std::ostream* os)
{
    *os << "block " << c.block << ", " << (c.patch ? c.patch : "the initial sound");
}

class SameSamples : public ::testing::TestWithParam<SameSamplesCase> {};

TEST_P(SameSamples, AsTheOfflineRendererOnBothOutputs)
{
    const SameSamplesCase c = GetParam();
    Lv2Instance plugin(world(), 48000);
    ASSERT_TRUE(plugin.ok());
    std::string patch;
    if (c.patch) {
        patch = factoryPatch(c.patch);
        ASSERT_EQ(plugin.restoreText(readFile(patch)), LV2_STATE_SUCCESS);
    }
    const std::vector<float> out = plugin.play(workout(), kWorkoutFrames, c.block);
    Reference reference(workout(), kWorkoutFrames, patch);
    const std::vector<std::int16_t> expected = reference.next(kWorkoutFrames);
    EXPECT_GT(peak(out), 1000);
    EXPECT_EQ(firstMismatch(out, expected), -1);
    EXPECT_EQ(plugin.rightDiffers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lv2Plugin, SameSamples,
                         ::testing::Values(SameSamplesCase{1, nullptr}, SameSamplesCase{64, nullptr},
                                           SameSamplesCase{8192, nullptr}, SameSamplesCase{1, "FX/Wind"},
                                           SameSamplesCase{64, "FX/Sample and Hold Bleeps"},
                                           SameSamplesCase{8192, "Pad/Sweep Pad"}),
                         [](const auto& info) {
                             std::string name = "Block" + std::to_string(info.param.block);
                             for (const char* c = info.param.patch ? info.param.patch : "/Initial"; *c; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             }
                             return name;
                         });

TEST(Lv2Plugin, ABlockWithMoreEventsThanTheInstanceHoldsPlaysEveryOneAtItsFrame)
{
    // Hundreds of messages at one frame, and more spread over the block, so
    // that the instance renders the block in pieces; the last message at the
    // crowded frame is a note-off that must not be lost.
    std::vector<TimedMessage> m = {on(10, 60)};
    for (int i = 0; i < kPeriodBatch + 500; ++i) m.push_back(bend(1000, 8192 + (i % 64) * 100));
    m.push_back(off(1000, 60));
    for (int i = 0; i < 3000; ++i) m.push_back(i % 2 ? off(1001 + i * 2, 62 + i % 7) : on(1001 + i * 2, 62 + i % 7));
    m.push_back(on(7900, 67));
    ASSERT_GT(m.size(), static_cast<std::size_t>(kPeriodBatch) + 3000);
    Lv2Instance plugin(world(), 48000);
    ASSERT_TRUE(plugin.ok());
    const std::vector<float> out = plugin.play(m, 16384, 8192);
    Reference reference(m, 16384);
    EXPECT_EQ(firstMismatch(out, reference.next(16384)), -1);
}

// Events whose bytes are not one message each go by MIDI's rules, as the
// program's inputs take them: running status within an event, a system
// exclusive message that goes on into the next event and ends there, a
// real-time byte amid a message.
TEST(Lv2Plugin, EventBytesAreSplitIntoMessagesAsTheProgramsInputsSplitThem)
{
    const std::vector<Lv2Instance::RawEvent> events = {
        {100, {0x90, 60, 100, 64, 100}},
        {200, {0xF0, 0x7E, 0x01}},
        {300, {0x02, 0x03, 0xF7, 0x90, 67, 100}},
        {400, {0x90, 72, 0xF8, 100}},
        {500, {0x45, 0x12}},  // data bytes of no message
        {3000, {0xE0, 0x00, 0x50}},
        {5000, {0x80, 60, 0, 64, 0}},
        {6000, {0xB0, 64, 127}},
        {6001, {0x80, 67, 0}},
    };
    const std::vector<TimedMessage> messages = {on(100, 60), on(100, 64), on(300, 67), on(400, 72), bend(3000, 0x50 << 7),
                                                off(5000, 60), off(5000, 64), cc(6000, 64, 127), off(6001, 67)};
    Lv2Instance plugin(world(), 48000);
    ASSERT_TRUE(plugin.ok());
    plugin.writeSequence(events);
    plugin.run(8192);
    const std::vector<float> out(plugin.left().begin(), plugin.left().begin() + 8192);
    EXPECT_EQ(firstMismatch(out, Reference(messages, 8192).next(8192)), -1);
}

// At every rate a host runs: the engine at that rate, and A4 at 440 Hz.
class SampleRate : public ::testing::TestWithParam<double> {};

TEST_P(SampleRate, AHeldA4Is440HzAndTheEngineAtThatRate)
{
    const double rate = GetParam();
    const auto frames = static_cast<std::int64_t>(rate);  // a second
    const std::vector<TimedMessage> m = {on(0, 69)};
    Lv2Instance plugin(world(), rate);
    ASSERT_TRUE(plugin.ok());
    const std::vector<float> out = plugin.play(m, frames, 1000);
    const std::vector<std::int16_t> s = asEngineSamples(out);
    EXPECT_NEAR(frequencyOf(s, s.size() / 5, s.size(), rate), 440.0, 0.1);

    std::unique_ptr<Synth> synth(new Synth{});
    std::unique_ptr<MidiContext> midi(new MidiContext{});
    synthInit(synth.get(), static_cast<float>(rate));
    midiInit(midi.get(), synth.get());
    std::vector<std::int16_t> engine(static_cast<std::size_t>(frames));
    midiRenderSpan(midi.get(), synth.get(), m.data(), static_cast<int>(m.size()), 0, engine.data(),
                   static_cast<int>(frames));
    EXPECT_EQ(firstMismatch(out, engine), -1);
}

INSTANTIATE_TEST_SUITE_P(Lv2Plugin, SampleRate, ::testing::Values(44100.0, 48000.0, 88200.0, 96000.0),
                         [](const auto& info) { return "Rate" + std::to_string(static_cast<int>(info.param)); });

TEST(Lv2Plugin, UnusableRatesAndAHostWithoutUridMapGetNoInstance)
{
    for (double rate : {0.0, -48000.0, std::nan(""), 1e12}) {
        LilvInstance* instance = lilv_plugin_instantiate(world().plugin(), rate, world().features());
        EXPECT_EQ(instance, nullptr) << rate;
        if (instance) lilv_instance_free(instance);
    }
    const LV2_Feature* none[] = {nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(world().plugin(), 48000, none);
    EXPECT_EQ(instance, nullptr);
    if (instance) lilv_instance_free(instance);
}

namespace {

// A sound in which every parameter is heard: both oscillators pulse waves
// with every modulation routed, the filter on and modulated, both LFOs
// running at different rates.
const char kEverythingHeard[] = R"({
  "osc0_waveform": 4, "osc0_dutyCycle": 0.3, "osc0_detune": 5, "osc0_gain": 2.5, "osc0_active": 1,
  "osc0_octave": 0, "osc0_modRouting0": 3, "osc0_modRouting1": 2, "osc0_modRouting2": 4,
  "osc0_modDepth0": 0.2, "osc0_modDepth1": 150, "osc0_modDepth2": 1,
  "osc1_waveform": 4, "osc1_dutyCycle": 0.6, "osc1_detune": -7, "osc1_gain": 2, "osc1_active": 1,
  "osc1_octave": -1, "osc1_modRouting0": 4, "osc1_modRouting1": 3, "osc1_modRouting2": 2,
  "osc1_modDepth0": 0.25, "osc1_modDepth1": -80, "osc1_modDepth2": 1.5,
  "ampEnv_attack": 0.05, "ampEnv_decay": 0.2, "ampEnv_sustain": 0.6, "ampEnv_release": 0.15,
  "modEnv_attack": 0.08, "modEnv_decay": 0.3, "modEnv_sustain": 0.4, "modEnv_release": 0.2,
  "lfo0_rate": 5, "lfo0_waveform": 0, "lfo0_active": 1,
  "lfo1_rate": 3, "lfo1_waveform": 1, "lfo1_active": 1,
  "filter_cutoff": 3000, "filter_resonance": 0.4, "filter_type": 0, "filter_active": 1,
  "filter_modRouting": 2, "filter_modDepth": 2000, "filter_resModRouting": 3, "filter_resModDepth": 0.3,
  "master_volume": 0.7, "master_pitchBendRange": 5
})";

// Two notes, a bend, a third note after the port moves at kPortMoves, and
// their releases.
const std::vector<TimedMessage> kPortPhrase = {on(0, 60),       on(0, 64),       bend(3000, 12000), on(6000, 67),
                                               off(9000, 60),   off(9000, 64),   off(9000, 67)};
constexpr std::int64_t kPortPhraseFrames = 20000;
constexpr std::int64_t kPortMoves = 4096;  // the start of a 256-sample block
constexpr std::uint32_t kPortBlock = 256;

// What moving a port does to the sound of kEverythingHeard.
enum class Heard {
    Yes,         // it changes
    No,          // it stays as it was (the value is refused, or changes nothing)
    NotRendered, // the field changes, but the renderer does not play that field (yet)
};

struct PortCase {
    std::string key;
    float portValue;        // what the host writes into the port
    std::string fileValue;  // the patch-file value that moves the sound as the port does
    Heard heard;
    std::string name;
};

// Fields of the sound that the renderer does not play yet: moving them moves
// the field, and no sample. (None now: the renderer plays every field.)
const std::set<std::string> kNotRendered = {};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.key << " = " << c.portValue; }

std::unique_ptr<Synth> everythingHeard()
{
    std::unique_ptr<Synth> s(new Synth{});
    synthInit(s.get(), 48000.0f);
    patchApply(s.get(), kEverythingHeard);
    return s;
}

float valueIn(Synth* s, const SoundParam& p)
{
    return p.field->type == PARAM_FLOAT ? *soundParamFloat(s, p) : static_cast<float>(*soundParamInt(s, p));
}

// Every control port moved away from kEverythingHeard within its range,
// then values a host should not send but may.
std::vector<PortCase> portCases()
{
    std::vector<PortCase> cases;
    auto base = everythingHeard();
    int count = 0;
    const SoundParam* params = soundParams(&count);
    for (int k = 0; k < count; ++k) {
        const ParamField& f = *params[k].field;
        const float now = valueIn(base.get(), params[k]);
        float v;
        char text[32];
        if (f.type == PARAM_FLOAT) {
            const float step = 0.25f * (f.max - f.min);
            v = now + step <= f.max ? now + step : now - step;
            std::snprintf(text, sizeof text, "%.9g", v);
        } else {
            const int span = static_cast<int>(f.max - f.min) + 1;
            v = f.min + static_cast<float>((static_cast<int>(now - f.min) + 1) % span);
            std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
        }
        cases.push_back({params[k].key, v, text, kNotRendered.count(params[k].key) ? Heard::NotRendered : Heard::Yes,
                         params[k].key});
    }
    cases.push_back({"filter_cutoff", 1e9f, "1e9", Heard::Yes, "filter_cutoff_beyondTheEngine"});  // held to 24000
    cases.push_back({"ampEnv_attack", -5.0f, "-5", Heard::Yes, "ampEnv_attack_negative"});          // held to 0
    cases.push_back({"osc0_octave", 7.0f, "7", Heard::No, "osc0_octave_outOfRange"});               // refused
    cases.push_back({"osc0_detune", std::nanf(""), "nan", Heard::No, "osc0_detune_notANumber"});    // refused
    cases.push_back({"osc1_modRouting1", 0.6f, "1", Heard::Yes, "osc1_modRouting1_fraction"});      // the nearest whole
    cases.push_back({"filter_active", 0.25f, "1", Heard::No, "filter_active_aboveZero"});           // a toggle: on
    cases.push_back({"lfo1_active", -1.0f, "0", Heard::Yes, "lfo1_active_belowZero"});              // off
    return cases;
}

}  // namespace

class ControlPort : public ::testing::TestWithParam<PortCase> {
protected:
    void SetUp() override
    {
        basePatch_ = dir_.path() / "everything.json";
        putFile(basePatch_, kEverythingHeard);
    }
    TempDir dir_;
    fs::path basePatch_;
};

// The port moves what its key moves in a patch file: a block after the host
// changes it, the sound is the offline renderer's with the key's value
// read into the sound at that sample.
TEST_P(ControlPort, MovesWhatItsKeyMovesInAPatchFile)
{
    const PortCase& c = GetParam();
    Lv2Instance plugin(world(), 48000);
    ASSERT_TRUE(plugin.ok());
    auto base = everythingHeard();
    int count = 0;
    const SoundParam* params = soundParams(&count);
    for (int k = 0; k < count; ++k) plugin.set(params[k].key, valueIn(base.get(), params[k]));

    std::vector<float> out = plugin.play(slice(kPortPhrase, 0, kPortMoves), kPortMoves, kPortBlock);
    plugin.set(c.key, c.portValue);
    const std::vector<float> rest = plugin.play(slice(kPortPhrase, kPortMoves, kPortPhraseFrames),
                                                kPortPhraseFrames - kPortMoves, kPortBlock);
    out.insert(out.end(), rest.begin(), rest.end());

    Reference moved(kPortPhrase, kPortPhraseFrames, basePatch_);
    std::vector<std::int16_t> expected = moved.next(kPortMoves);
    patchApply(moved.synth(), ("{ \"" + c.key + "\": " + c.fileValue + " }").c_str());
    synthSyncVoices(moved.synth());
    const std::vector<std::int16_t> tail = moved.next(kPortPhraseFrames - kPortMoves);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(firstMismatch(out, expected), -1);

    const std::vector<std::int16_t> unmoved = Reference(kPortPhrase, kPortPhraseFrames, basePatch_).next(kPortPhraseFrames);
    EXPECT_EQ(firstMismatch(std::vector<float>(out.begin(), out.begin() + kPortMoves),
                            std::vector<std::int16_t>(unmoved.begin(), unmoved.begin() + kPortMoves)),
              -1)
        << "the sound changed before the port did";
    if (c.heard != Heard::NotRendered) {
        EXPECT_EQ(firstMismatch(out, unmoved) != -1, c.heard == Heard::Yes) << "whether the sound differs from the unmoved one";
    }

    // The field itself, as the plugin's state holds it, against the file's.
    std::unique_ptr<Synth> saved(new Synth{});
    synthInit(saved.get(), 48000.0f);
    patchApply(saved.get(), plugin.savedText().c_str());
    const SoundParam* p = soundParamByKey(c.key.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(valueIn(saved.get(), *p), valueIn(moved.synth(), *p));
}

INSTANTIATE_TEST_SUITE_P(Lv2Plugin, ControlPort, ::testing::ValuesIn(portCases()),
                         [](const auto& info) { return info.param.name; });

namespace {

// Sets every control port to the sound's values, as a host shows them.
void setPortsTo(Lv2Instance& plugin, Synth* sound)
{
    int count = 0;
    const SoundParam* params = soundParams(&count);
    for (int k = 0; k < count; ++k) plugin.set(params[k].key, valueIn(sound, params[k]));
}

// A host's saved project: the state as Turtle text, read back.
LilvState* throughText(const LilvState* state)
{
    char* text = lilv_state_to_string(world().world(), world().mapFeature(), world().unmapFeature(), state,
                                      "urn:quavermill:test-state", nullptr);
    if (!text) return nullptr;
    LilvState* back = lilv_state_new_from_string(world().world(), world().mapFeature(), text);
    lilv_free(text);
    return back;
}

class Lv2State : public ::testing::Test {
protected:
    void SetUp() override
    {
        patch_ = dir_.path() / "everything.json";
        putFile(patch_, kEverythingHeard);
        expected_ = Reference(workout(), kWorkoutFrames, patch_).next(kWorkoutFrames);
    }
    TempDir dir_;
    fs::path patch_;
    std::vector<std::int16_t> expected_;  // the workout in kEverythingHeard
};

}  // namespace

// A project saved after playing and opened again, into fresh instances:
// with the saved port values, with the ports left at their defaults (the
// state alone carries the sound), and saved again before it ever ran. Port
// values that six decimals would not carry come back exactly too.
TEST_F(Lv2State, SavedAndRestoredPlaysTheSameSamples)
{
    auto sound = everythingHeard();
    sound->voices[0].ampEnv.attack = 0.0123457f;
    sound->voices[0].filter.cutoff = 1234.56789f;
    sound->voices[0].osc[1].dutyCycle = 0.6f + 0.25f * 0.9f;
    putFile(patch_, patchText(sound.get(), PatchDigits::Exact));
    expected_ = Reference(workout(), kWorkoutFrames, patch_).next(kWorkoutFrames);

    Lv2Instance first(world(), 48000);
    ASSERT_TRUE(first.ok());
    setPortsTo(first, sound.get());
    first.play(workout(), 12345, 512);
    LilvState* saved = first.save();
    ASSERT_NE(saved, nullptr);
    LilvState* reopened = throughText(saved);
    ASSERT_NE(reopened, nullptr);

    for (const bool withPorts : {true, false}) {
        SCOPED_TRACE(withPorts ? "with the port values" : "ports left at their defaults");
        Lv2Instance again(world(), 48000);
        again.restore(reopened, withPorts);
        EXPECT_EQ(firstMismatch(again.play(workout(), kWorkoutFrames, 256), expected_), -1);
    }

    Lv2Instance restoredOnly(world(), 48000);
    restoredOnly.restore(reopened, false);
    LilvState* savedBeforeRunning = restoredOnly.save();
    ASSERT_NE(savedBeforeRunning, nullptr);
    Lv2Instance fromThat(world(), 48000);
    fromThat.restore(savedBeforeRunning, false);
    EXPECT_EQ(firstMismatch(fromThat.play(workout(), kWorkoutFrames, 256), expected_), -1);

    lilv_state_free(savedBeforeRunning);
    lilv_state_free(reopened);
    lilv_state_free(saved);
}

// A restore while the instance plays takes effect at the next block, as a
// patch loaded at that sample does (the LFOs restart, the filter memory
// clears), and a port moved afterwards moves the sound again.
TEST_F(Lv2State, RestoringWhilePlayingSwitchesTheSoundAtTheNextBlockAsAPatchLoadDoes)
{
    constexpr std::int64_t kRestoredAt = 8192;
    // Before it, a sound whose LFO runs and whose filter has a memory.
    const std::string first = factoryPatch("Pad/Sweep Pad");
    Lv2Instance plugin(world(), 48000);
    ASSERT_TRUE(plugin.ok());
    ASSERT_EQ(plugin.restoreText(readFile(first)), LV2_STATE_SUCCESS);
    std::vector<float> out = plugin.play(slice(workout(), 0, kRestoredAt), kRestoredAt, 512);
    ASSERT_EQ(plugin.restoreText(kEverythingHeard), LV2_STATE_SUCCESS);
    std::vector<float> rest = plugin.play(slice(workout(), kRestoredAt, 2 * kRestoredAt), kRestoredAt, 512);
    out.insert(out.end(), rest.begin(), rest.end());
    plugin.set("master_volume", 0.25f);  // differs from the default the port held all along
    rest = plugin.play(slice(workout(), 2 * kRestoredAt, kWorkoutFrames), kWorkoutFrames - 2 * kRestoredAt, 512);
    out.insert(out.end(), rest.begin(), rest.end());

    Reference reference(workout(), kWorkoutFrames, first);
    std::vector<std::int16_t> expected = reference.next(kRestoredAt);
    ASSERT_EQ(patchLoad(reference.synth(), patch_.c_str()), 1);
    synthSyncVoices(reference.synth());
    std::vector<std::int16_t> tail = reference.next(kRestoredAt);
    expected.insert(expected.end(), tail.begin(), tail.end());
    patchApply(reference.synth(), "{ \"master_volume\": 0.25 }");
    tail = reference.next(kWorkoutFrames - 2 * kRestoredAt);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(firstMismatch(out, expected), -1);
}

// What no saved state of the plugin holds leaves the sound as it was; a
// text with hostile values is held as a patch file's are.
TEST_F(Lv2State, UnusableStatesLeaveTheSoundAsItWas)
{
    const std::string huge(static_cast<std::size_t>(kMaxPatchFileBytes) + 16, ' ');
    const std::string garbage = std::string("\x01\x7f\xff{{ \"osc0_gain\" ", 16) + "}";
    const std::int32_t number = 7;
    struct Case {
        const char* what;
        const void* data;
        std::size_t size;
        const char* type;
        LV2_State_Status status;
    };
    const Case cases[] = {
        {"no property", nullptr, 0, LV2_ATOM__String, LV2_STATE_ERR_NO_PROPERTY},
        {"not a string", &number, sizeof number, LV2_ATOM__Int, LV2_STATE_ERR_BAD_TYPE},
        {"larger than a patch file", huge.c_str(), huge.size() + 1, LV2_ATOM__String, LV2_STATE_ERR_UNKNOWN},
        {"no key in it", garbage.c_str(), garbage.size(), LV2_ATOM__String, LV2_STATE_SUCCESS},
    };
    const std::vector<std::int16_t> initial = Reference(workout(), kWorkoutFrames).next(kWorkoutFrames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lv2Instance plugin(world(), 48000);
        EXPECT_EQ(plugin.restoreProperty(c.data, c.size, world().map(c.type)), c.status);
        EXPECT_EQ(firstMismatch(plugin.play(workout(), kWorkoutFrames, 1024), initial), -1);
    }

    const std::string hostile = "{ \"osc0_detune\": 1e30, \"ampEnv_sustain\": -4, \"osc0_waveform\": 9 }";
    const fs::path file = dir_.path() / "hostile.json";
    putFile(file, hostile);
    Lv2Instance plugin(world(), 48000);
    EXPECT_EQ(plugin.restoreText(hostile), LV2_STATE_SUCCESS);
    EXPECT_EQ(firstMismatch(plugin.play(workout(), kWorkoutFrames, 1024),
                            Reference(workout(), kWorkoutFrames, file).next(kWorkoutFrames)),
              -1);
}

// Deactivated and activated again, an instance plays as a fresh one with
// its sound does: voices silent, LFOs and the noise source from their start.
TEST(Lv2Plugin, ReactivationStartsAfreshWithTheSameSound)
{
    const std::string patch = factoryPatch("FX/Sample and Hold Bleeps");
    Lv2Instance plugin(world(), 48000);
    ASSERT_TRUE(plugin.ok());
    ASSERT_EQ(plugin.restoreText(readFile(patch)), LV2_STATE_SUCCESS);
    plugin.play(workout(), 30000, 512);  // notes still sound, the pedal is down
    plugin.deactivate();
    plugin.activate();
    EXPECT_EQ(firstMismatch(plugin.play(workout(), kWorkoutFrames, 512),
                            Reference(workout(), kWorkoutFrames, patch).next(kWorkoutFrames)),
              -1);
}

// Hosts list the factory bank by name; each preset, loaded as a host loads
// it, plays what its patch file plays and shows its values on the ports.
TEST(Lv2Presets, EveryFactoryPatchIsAPresetThatPlaysIt)
{
    std::map<std::string, fs::path> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(FACTORY_BANK)) {
        if (e.path().extension() == ".json") files[e.path().stem().string()] = e.path();
    }
    ASSERT_GE(files.size(), 30u);
    const std::vector<Lv2World::Preset> presets = world().presets();
    std::set<std::string> labels;
    for (const Lv2World::Preset& p : presets) labels.insert(p.label);
    std::set<std::string> names;
    for (const auto& [name, path] : files) names.insert(name);
    EXPECT_EQ(labels, names);
    EXPECT_EQ(presets.size(), files.size());

    const std::vector<TimedMessage> phrase = {on(0, 48), on(0, 55), on(0, 64), off(24000, 48), off(24000, 55),
                                              off(24000, 64)};
    constexpr std::int64_t kFrames = 48000;
    for (const Lv2World::Preset& p : presets) {
        SCOPED_TRACE(p.label);
        const auto file = files.find(p.label);
        if (file == files.end()) continue;
        LilvState* state = lilv_state_new_from_world(world().world(), world().mapFeature(), p.node);
        ASSERT_NE(state, nullptr);
        Lv2Instance plugin(world(), 48000);
        plugin.restore(state);
        lilv_state_free(state);

        Reference reference(phrase, kFrames, file->second);
        int count = 0;
        const SoundParam* params = soundParams(&count);
        for (int k = 0; k < count; ++k) EXPECT_EQ(plugin.get(params[k].key), valueIn(reference.synth(), params[k])) << params[k].key;
        const std::vector<float> out = plugin.play(phrase, kFrames, 1024);
        EXPECT_GT(peak(out), 500) << "silent";
        EXPECT_EQ(firstMismatch(out, reference.next(kFrames)), -1);
    }
}

// The shared object carries the engine and nothing of the program's window,
// sound device or MIDI service, and shows hosts its descriptor alone.
TEST(Lv2Binary, ExportsItsDescriptorAloneAndNeedsNothingOfThePlatform)
{
    const std::string so = std::string(LV2_BUNDLE) + "/" + kLv2BinaryName;
    int status = -1;
    const std::string dynamic = runAndCapture({"readelf", "-d", so}, {}, &status);
    ASSERT_EQ(status, 0) << dynamic;
    EXPECT_NE(dynamic.find("libc.so"), std::string::npos) << dynamic;
    for (const char* library : {"SDL", "rtmidi", "jack", "X11", "asound", "sndfile"}) {
        EXPECT_EQ(dynamic.find(library), std::string::npos) << library << " in\n" << dynamic;
    }

    const std::string defined = runAndCapture({"nm", "-D", "--defined-only", "--format=posix", so}, {}, &status);
    ASSERT_EQ(status, 0);
    std::set<std::string> exported;
    std::istringstream lines(defined);
    for (std::string line; std::getline(lines, line);) exported.insert(line.substr(0, line.find(' ')));
    EXPECT_EQ(exported, std::set<std::string>{"lv2_descriptor"});

    const std::string undefined = runAndCapture({"nm", "-D", "-C", "--undefined-only", so}, {}, &status);
    ASSERT_EQ(status, 0);
    for (const char* name : {"SDL_", "RtMidi", "jack_", "platform", "midiService"}) {
        EXPECT_EQ(undefined.find(name), std::string::npos) << name;
    }
}

// cmake --install puts the bundle into lib/lv2/ under the prefix, where a
// host finds the plugin and plays it.
// The voices' output holds a bit for each voice that sounds at the end of
// the block: none at rest, one per note held, none once every note has
// faded out.
TEST(Lv2Plugin, TheVoicesOutputTellsWhichVoicesSound)
{
    Lv2Instance plugin(world(), 48000);
    ASSERT_TRUE(plugin.ok());
    plugin.play({}, 256, 256);
    EXPECT_EQ(plugin.get("voices_active"), 0.0f);
    plugin.play({on(0, 60)}, 256, 256);
    EXPECT_EQ(plugin.get("voices_active"), 1.0f) << "voice 0";
    plugin.play({on(0, 64), on(0, 67)}, 256, 256);
    EXPECT_EQ(plugin.get("voices_active"), 7.0f) << "voices 0, 1 and 2";
    plugin.play({off(0, 60), off(0, 64), off(0, 67)}, 48000 * 4, 256);
    EXPECT_EQ(plugin.get("voices_active"), 0.0f) << "every note has faded out";
}

TEST(Lv2Install, PutsTheBundleUnderLibLv2WhereAHostFindsIt)
{
    TempDir prefix;
    int status = -1;
    const std::string log = runAndCapture({"cmake", "--install", BUILD_DIR, "--prefix", prefix.path().string()}, {}, &status);
    ASSERT_EQ(status, 0) << log;
    const fs::path bundle = prefix.path() / "lib/lv2/quavermill.lv2";
    for (const char* file : {"manifest.ttl", "quavermill.ttl", "presets.ttl", kLv2BinaryName, kLv2UiBinaryName}) {
        EXPECT_TRUE(fs::is_regular_file(bundle / file)) << file;
    }
    Lv2World installed((prefix.path() / "lib/lv2").string());
    ASSERT_NE(installed.plugin(), nullptr);
    const LilvNode* library = lilv_plugin_get_library_uri(installed.plugin());
    char* path = lilv_file_uri_parse(lilv_node_as_uri(library), nullptr);
    EXPECT_EQ(fs::path(path).parent_path(), bundle);
    lilv_free(path);
    Lv2Instance plugin(installed, 48000);
    ASSERT_TRUE(plugin.ok());
    EXPECT_GT(peak(plugin.play({on(0, 69)}, 4800, 256)), 1000);
}
