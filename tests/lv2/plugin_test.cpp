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

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio_capture.h"
#include "lv2/plugin.h"
#include "lv2/ports.h"
#include "lv2_host.h"
#include "midi/midi.h"
#include "midi/render_span.h"
#include "offline/offline_render.h"
#include "patch/patch_file.h"
#include "process.h"
#include "synth/params.h"
#include "synth/random.h"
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

// Hands the instance a state whose one property is given, through the
// plugin's state interface, as a host's restore would.
struct FakeProperty {
    LV2_URID key;
    const void* data;
    std::size_t size;
    LV2_URID type;
};

const void* retrieveFake(LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                         std::uint32_t* flags)
{
    const auto* p = static_cast<const FakeProperty*>(handle);
    if (key != p->key || !p->data) return nullptr;
    *size = p->size;
    *type = p->type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return p->data;
}

LV2_State_Status restoreProperty(Lv2Instance& instance, const void* data, std::size_t size, LV2_URID type)
{
    const auto* iface = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance.lilv(), LV2_STATE__interface));
    if (!iface) return LV2_STATE_ERR_NO_FEATURE;
    FakeProperty p{world().map(kLv2PatchStateUri), data, size, type};
    return iface->restore(lilv_instance_get_handle(instance.lilv()), retrieveFake, &p, 0, world().features());
}

// A patch file's text handed over as the plugin's state.
LV2_State_Status restoreText(Lv2Instance& instance, const std::string& text)
{
    return restoreProperty(instance, text.c_str(), text.size() + 1, world().map(LV2_ATOM__String));
}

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
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), 3u + static_cast<unsigned>(count));
    auto port = [&](std::uint32_t i) { return lilv_plugin_get_port_by_index(plugin, i); };
    auto is = [&](std::uint32_t i, const char* cls) { return lilv_port_is_a(plugin, port(i), world().node(cls)); };
    auto symbol = [&](std::uint32_t i) { return std::string(lilv_node_as_string(lilv_port_get_symbol(plugin, port(i)))); };

    EXPECT_TRUE(is(0, LV2_CORE__InputPort) && is(0, LV2_ATOM__AtomPort));
    EXPECT_TRUE(lilv_port_supports_event(plugin, port(0), world().node(LV2_MIDI__MidiEvent)));
    EXPECT_EQ(symbol(0), "midi_in");
    for (std::uint32_t i : {1u, 2u}) EXPECT_TRUE(is(i, LV2_CORE__OutputPort) && is(i, LV2_CORE__AudioPort)) << i;
    EXPECT_EQ(symbol(1), "out_L");
    EXPECT_EQ(symbol(2), "out_R");

    for (int k = 0; k < count; ++k) {
        const SoundParam& p = params[k];
        const ParamField& f = *p.field;
        const std::uint32_t i = 3 + static_cast<std::uint32_t>(k);
        SCOPED_TRACE(p.key);
        EXPECT_TRUE(is(i, LV2_CORE__InputPort) && is(i, LV2_CORE__ControlPort));
        EXPECT_EQ(symbol(i), p.key);  // patch-file order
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
        ASSERT_EQ(restoreText(plugin, readFile(patch)), LV2_STATE_SUCCESS);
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
    // that the instance renders the block in parts; the last message at the
    // crowded frame is a note-off that must not be lost.
    std::vector<TimedMessage> m = {on(10, 60)};
    for (int i = 0; i < 900; ++i) m.push_back(bend(1000, 8192 + (i % 64) * 100));
    m.push_back(off(1000, 60));
    for (int i = 0; i < 800; ++i) m.push_back(i % 2 ? off(1001 + i * 8, 62 + i % 7) : on(1001 + i * 8, 62 + i % 7));
    m.push_back(on(7900, 67));
    ASSERT_GT(m.size(), 3u * Lv2Instrument::kMessageCapacity);
    Lv2Instance plugin(world(), 48000);
    ASSERT_TRUE(plugin.ok());
    const std::vector<float> out = plugin.play(m, 16384, 8192);
    Reference reference(m, 16384);
    EXPECT_EQ(firstMismatch(out, reference.next(16384)), -1);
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
    randomReset();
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
