// Cost of the LV2 plugin per output sample for eight held voices, beside the
// program's renderer playing the same sound: the plugin as a host runs it
// (its shared object loaded from the build tree, every control port read at
// each block, an empty MIDI sequence, two float outputs) at several block
// sizes, and synthFillBuffer in the program's 1024-sample blocks.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lv2/ports.h"
#include "patch_format/patch_file.h"
#include "synth/params.h"
#include "synth/synth.h"

namespace {

constexpr int kVoices = 8;
constexpr int kProgramBlock = 1024;
// Long enough for the sound's attack and decay: the voices sustain from here.
constexpr int kSettleSamples = 4 * 48000;

const std::string kPatch = std::string(FACTORY_BANK) + "/Pad/Sweep Pad.json";

// Gives voice v its own pitch, four semitones above the one before: v = 0 is note 48 and v = 7 is
// note 76, so no note is struck twice.
int noteOf(int v) { return 48 + 4 * v; }

// Hands out ids in the order URIs first arrive and repeats the same id for a known URI. Since
// nothing is erased, size() + 1 is unused: the first URI gets 1, the second 2. Zero is left out
// because LV2 reserves it for a failed mapping.
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    auto* ids = static_cast<std::map<std::string, LV2_URID>*>(handle);
    const auto it = ids->find(uri);
    if (it != ids->end()) return it->second;
    const auto id = static_cast<LV2_URID>(ids->size() + 1);
    ids->emplace(uri, id);
    return id;
}

// The plugin, loaded and run as a host does.
class Plugin {
public:
    explicit Plugin(std::uint32_t block) : block_(block), left_(block), right_(block), sequence_(8192)
    {
        library_ = dlopen(LV2_BUNDLE "/quavermill.so", RTLD_NOW | RTLD_LOCAL);
        if (!library_) return;
        auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library_, "lv2_descriptor"));
        descriptor_ = entry ? entry(0) : nullptr;
        if (!descriptor_) return;
        map_ = {&ids_, mapUri};
        mapFeature_ = {LV2_URID__map, &map_};
        const LV2_Feature* features[] = {&mapFeature_, nullptr};
        handle_ = descriptor_->instantiate(descriptor_, 48000.0, LV2_BUNDLE "/", features);
        if (!handle_) return;
        controls_.assign(lv2ControlPortCount(), 0.0f);
        for (std::uint32_t i = 0; i < controls_.size(); ++i) {
            // The voices' output port takes a value of its own too.
            const SoundParam* p = lv2ControlPortParam(kLv2FirstControlPort + i);
            controls_[i] = p ? lv2ControlPortDefault(*p) : 0.0f;
            descriptor_->connect_port(handle_, kLv2FirstControlPort + i, &controls_[i]);
        }
        descriptor_->connect_port(handle_, kLv2PortMidiIn, sequence_.data());
        descriptor_->connect_port(handle_, kLv2PortOutLeft, left_.data());
        descriptor_->connect_port(handle_, kLv2PortOutRight, right_.data());
        descriptor_->activate(handle_);
    }
    ~Plugin()
    {
        if (handle_) {
            descriptor_->deactivate(handle_);
            descriptor_->cleanup(handle_);
        }
        if (library_) dlclose(library_);
    }
    bool ok() const { return handle_ != nullptr; }
    // Every control port to the sound's value.
    void setSound(Synth* sound)
    {
        for (std::uint32_t i = 0; i < controls_.size(); ++i) {
            if (!lv2ControlPortParam(kLv2FirstControlPort + i)) continue;
            const SoundParam& p = *lv2ControlPortParam(kLv2FirstControlPort + i);
            controls_[i] = p.field->type == PARAM_FLOAT ? *soundParamFloat(sound, p)
                                                        : static_cast<float>(*soundParamInt(sound, p));
        }
    }
    // One block, with these notes struck at its start.
    void run(const std::vector<int>& notes = {})
    {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
        seq->atom.type = mapUri(&ids_, LV2_ATOM__Sequence);
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body = {0, 0};
        for (const int note : notes) {
            struct {
                LV2_Atom_Event event;
                std::uint8_t data[3];
            } ev{{{0}, {3, mapUri(&ids_, LV2_MIDI__MidiEvent)}}, {0x90, static_cast<std::uint8_t>(note), 100}};
            lv2_atom_sequence_append_event(seq, sequence_.size() * sizeof(std::uint64_t) - sizeof(LV2_Atom), &ev.event);
        }
        descriptor_->run(handle_, block_);
    }
    const std::vector<float>& left() const { return left_; }

private:
    std::uint32_t block_;
    void* library_ = nullptr;
    const LV2_Descriptor* descriptor_ = nullptr;
    LV2_Handle handle_ = nullptr;
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{};
    LV2_Feature mapFeature_{};
    std::vector<float> controls_;
    std::vector<float> left_, right_;
    std::vector<std::uint64_t> sequence_;
};

std::unique_ptr<Synth> loadedSound()
{
    std::unique_ptr<Synth> s(new Synth{});
    synthInit(s.get(), 48000.0f);
    if (!patchLoad(s.get(), kPatch.c_str())) return nullptr;
    synthSyncVoices(s.get());
    return s;
}

// The counter is a rate turned upside down, time over samples: 1000 iterations of 64 samples in
// 6.08 ms show as 95n.
void perSample(benchmark::State& state, std::int64_t samplesPerIteration)
{
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
    // Seconds per output sample (shown with an SI prefix, e.g. "95n" = 95 ns).
    state.counters["time_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations() * samplesPerIteration),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Lv2Plugin(benchmark::State& state)
{
    const auto block = static_cast<std::uint32_t>(state.range(0));
    Plugin plugin(block);
    auto sound = loadedSound();
    if (!plugin.ok() || !sound) {
        state.SkipWithError("the plugin or its patch could not be loaded (build the lv2_bundle target)");
        return;
    }
    plugin.setSound(sound.get());
    std::vector<int> notes;
    for (int v = 0; v < kVoices; ++v) notes.push_back(noteOf(v));
    plugin.run(notes);
    // Counting starts at one block because the striking run already rendered it. With 8192-sample
    // blocks this makes 24 runs in all, 196608 samples. No note-off is sent, so the voices stay
    // held.
    for (std::uint32_t done = block; done < kSettleSamples; done += block) plugin.run();
    for (auto _ : state) {
        plugin.run();
        benchmark::DoNotOptimize(plugin.left().data());
        benchmark::ClobberMemory();
    }
    // Guards against timing silence, which could cost less than sounding voices: an all-zero last
    // block on the left channel turns the result into an error.
    float peak = 0;
    for (const float s : plugin.left()) peak = std::max(peak, s < 0 ? -s : s);
    if (peak == 0) state.SkipWithError("the voices fell silent");
    perSample(state, block);
}

// At block size 1 the fixed cost of a run call falls on a single sample; at 8192 it is spread
// thin.
BENCHMARK(BM_Lv2Plugin)->ArgName("block")->Arg(1)->Arg(64)->Arg(256)->Arg(1024)->Arg(8192);

// The program's renderer on the same sound and notes, in its own blocks.
void BM_Lv2ProgramRenderer(benchmark::State& state)
{
    auto s = loadedSound();
    if (!s) {
        state.SkipWithError("the patch could not be loaded");
        return;
    }
    // Same notes and velocity as the plugin gets, so both benchmarks carry the same load.
    for (int v = 0; v < kVoices; ++v) synthNoteOn(s.get(), noteOf(v), 100);
    std::int16_t block[kProgramBlock];
    for (int done = 0; done < kSettleSamples; done += kProgramBlock) synthFillBuffer(s.get(), block, kProgramBlock);
    for (auto _ : state) {
        synthFillBuffer(s.get(), block, kProgramBlock);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
    }
    // A voice that ended early would make the renderer look cheaper, so the figure only stands if
    // all eight are still active.
    int busy = 0;
    for (const Voice& v : s->voices) busy += v.active;
    if (busy != kVoices) state.SkipWithError("voices stopped during the run");
    perSample(state, kProgramBlock);
}

BENCHMARK(BM_Lv2ProgramRenderer);

}  // namespace
