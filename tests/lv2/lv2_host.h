#pragma once
// A small LV2 host on lilv for the plugin's tests: it finds the bundle the
// way any host does, on an LV2 path (the build tree's lv2/ folder, as
// LV2_PATH=build/lv2 gives it to a host), instantiates the plugin at a
// sample rate, feeds it MIDI events as an atom sequence at their frames in
// blocks of a chosen size, sets its control ports, and saves and restores
// its state through lilv.
#include <lilv/lilv.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/render_span.h"

// The world, the plugin and the URID map every instance shares. One per
// test binary (lilv's world is slow to load).
class Lv2World {
public:
    // Loads every bundle on lv2Path, a list of folders as LV2_PATH holds.
    explicit Lv2World(const std::string& lv2Path);
    ~Lv2World();
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    LilvWorld* world() const { return world_; }
    // The plugin of kLv2PluginUri; null when the world does not hold it.
    const LilvPlugin* plugin() const { return plugin_; }
    LilvNode* node(const char* uri);  // kept until the world goes
    // Any thread, as LV2 asks of a host's map.
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;
    LV2_URID_Map* mapFeature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }
    // The features an instance gets: the URID map and unmap.
    const LV2_Feature* const* features() const { return features_; }

    // The plugin's presets: label and node, in the order lilv lists them.
    struct Preset {
        std::string label;
        const LilvNode* node;
    };
    std::vector<Preset> presets();

private:
    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    std::vector<LilvNode*> nodes_;
    mutable std::mutex mapLock_;
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::unique_ptr<std::string>> uris_;  // each string stays where it is
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
    LV2_Feature mapF_{}, unmapF_{};
    const LV2_Feature* features_[3] = {};
};

// One instance, activated, with every port connected to buffers of its own.
class Lv2Instance {
public:
    Lv2Instance(Lv2World& world, double sampleRate, std::uint32_t maxBlock = 8192);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool ok() const { return instance_ != nullptr; }
    LilvInstance* lilv() const { return instance_; }
    // Every control port's value, by symbol (defaults until set).
    void set(const std::string& symbol, float value);
    float get(const std::string& symbol) const;
    std::uint32_t portIndex(const std::string& symbol) const;

    // Plays `frames` samples in blocks of `block` (the last one shorter),
    // each message at its sample counted from the first sample played by
    // this call, and returns the left output. Both outputs must carry the
    // same samples: rightDiffers counts the samples where they do not.
    std::vector<float> play(const std::vector<TimedMessage>& messages, std::int64_t frames, std::uint32_t block);
    std::int64_t rightDiffers() const { return rightDiffers_; }
    // One block of `frames` with these messages at their frames within it.
    void runBlock(const std::vector<TimedMessage>& messages, std::uint32_t frames, std::vector<float>* left);
    // The two halves of runBlock: the MIDI input's sequence written, and
    // the plugin's run() alone on it.
    void writeSequence(const std::vector<TimedMessage>& messages);
    // Events of any bytes, each at its frame.
    struct RawEvent {
        std::int64_t frame;
        std::vector<std::uint8_t> bytes;
    };
    void writeSequence(const std::vector<RawEvent>& events);
    // The left output of the last run.
    const std::vector<float>& left() const { return left_; }
    void run(std::uint32_t frames) { lilv_instance_run(instance_, frames); }

    void deactivate();
    void activate();

    // The instance's state, as a host saves it (port values and the state
    // interface's properties). Free with lilv_state_free.
    LilvState* save();
    // A host's restore; withPorts sets the saved port values as well, as
    // hosts do, or leaves the ports as they are.
    void restore(const LilvState* state, bool withPorts = true);
    // The state interface called directly, as a host calls it: a restore
    // that retrieves one property of the plugin's state key, and the text
    // a save stores under that key (empty when it stores none).
    LV2_State_Status restoreProperty(const void* data, std::size_t size, LV2_URID type);
    LV2_State_Status restoreText(const std::string& text);
    std::string savedText();

private:
    static const void* portValue(const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type);
    static void setPortValue(const char* symbol, void* self, const void* value, std::uint32_t size,
                             std::uint32_t type);

    Lv2World& world_;
    LilvInstance* instance_ = nullptr;
    bool active_ = false;
    std::uint32_t maxBlock_;
    std::vector<float> controls_;  // by port index
    std::map<std::string, std::uint32_t> symbols_;
    std::vector<float> left_, right_;
    std::vector<std::uint64_t> sequence_;  // the MIDI input's atom sequence, 8-byte aligned
    std::int64_t rightDiffers_ = 0;
    std::filesystem::path stateDir_;
};

// The bytes of a packed short message as a MIDI event carries them: two for
// program change and channel pressure, three for the rest.
std::vector<std::uint8_t> midiBytes(unsigned int packed);

// Samples as the engine's 16-bit values (x 32768); exact for the plugin's
// output, whose samples are such values divided by 32768.
std::vector<std::int16_t> asEngineSamples(const std::vector<float>& samples);
