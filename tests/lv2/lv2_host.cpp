/*
 * Drives the plugin through lilv as a host would, with a URID map, port buffers and state calls of
 * its own. Lv2World loads the bundles and provides the features; Lv2Instance holds a reference to
 * that world, which must therefore outlive it. Constructing an instance connects its ports to its
 * own vectors and activates it; a block then goes from writeSequence into the sequence buffer,
 * through run(), and out of left_ and right_. State travels either through lilv, which reaches the
 * control ports by callbacks, or straight to the plugin's state interface as a single property.
 */
#include "lv2_host.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lv2/ports.h"

namespace {

// The handle is the this pointer that the Lv2World constructor put into map_, which makes the cast
// back valid.
LV2_URID mapThunk(LV2_URID_Map_Handle self, const char* uri) { return static_cast<Lv2World*>(self)->map(uri); }

const char* unmapThunk(LV2_URID_Unmap_Handle self, LV2_URID urid)
{
    return static_cast<Lv2World*>(self)->unmap(urid);
}

// An event takes a 16-byte header plus its bytes, padded to a multiple of 8, so a three-byte
// message costs 24 and about 10900 of them fit.
constexpr std::size_t kSequenceBytes = 256 * 1024;

}  // namespace

Lv2World::Lv2World(const std::string& lv2Path)
{
    // The features point at members of this object, so it must stay at its address while an
    // instance uses them.
    map_ = {this, mapThunk};
    unmap_ = {this, unmapThunk};
    mapF_ = {LV2_URID__map, &map_};
    unmapF_ = {LV2_URID__unmap, &unmap_};
    features_[0] = &mapF_;
    features_[1] = &unmapF_;
    features_[2] = nullptr;

    world_ = lilv_world_new();
    LilvNode* path = lilv_new_string(world_, lv2Path.c_str());
    // Must come before the load, which would otherwise search lilv's default path.
    lilv_world_set_option(world_, LILV_OPTION_LV2_PATH, path);
    lilv_node_free(path);
    lilv_world_load_all(world_);
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node(kLv2PluginUri));
}

Lv2World::~Lv2World()
{
    for (LilvNode* n : nodes_) lilv_node_free(n);
    lilv_world_free(world_);
}

// Makes a new node on every call, even for a URI seen before. The world owns it, so callers must
// not free it.
LilvNode* Lv2World::node(const char* uri)
{
    nodes_.push_back(lilv_new_uri(world_, uri));
    return nodes_.back();
}

LV2_URID Lv2World::map(const char* uri)
{
    std::lock_guard<std::mutex> lock(mapLock_);
    const auto it = ids_.find(uri);
    if (it != ids_.end()) return it->second;
    uris_.push_back(std::make_unique<std::string>(uri));
    // IDs count from 1, as 0 is no valid URID in LV2: the first URI is stored at uris_[0] and gets
    // the size after the push, 1.
    const LV2_URID id = static_cast<LV2_URID>(uris_.size());
    ids_.emplace(uri, id);
    return id;
}

const char* Lv2World::unmap(LV2_URID urid) const
{
    std::lock_guard<std::mutex> lock(mapLock_);
    // The pointer is used after the lock is gone. A later map() may move the vector's elements,
    // but not the strings they own.
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1]->c_str() : nullptr;
}

std::vector<Lv2World::Preset> Lv2World::presets()
{
    std::vector<Preset> out;
    if (!plugin_) return out;
    LilvNodes* related = lilv_plugin_get_related(plugin_, node(LV2_PRESETS__Preset));
    LilvNode* label = node(LILV_NS_RDFS "label");
    LILV_FOREACH (nodes, i, related) {
        const LilvNode* preset = lilv_nodes_get(related, i);
        // A preset's label may be in a file that the manifest only refers to, so that file is
        // loaded before the label is looked up.
        lilv_world_load_resource(world_, preset);
        LilvNodes* labels = lilv_world_find_nodes(world_, preset, label, nullptr);
        const LilvNode* first = labels ? lilv_nodes_get_first(labels) : nullptr;
        // The collection owns its nodes and is freed below; the duplicate keeps Preset::node valid
        // until the world goes.
        nodes_.push_back(lilv_node_duplicate(preset));
        out.push_back({first ? lilv_node_as_string(first) : "", nodes_.back()});
        lilv_nodes_free(labels);
    }
    lilv_nodes_free(related);
    return out;
}

Lv2Instance::Lv2Instance(Lv2World& world, double sampleRate, std::uint32_t maxBlock)
    : world_(world), maxBlock_(maxBlock)
{
    const LilvPlugin* plugin = world.plugin();
    if (!plugin) return;
    instance_ = lilv_plugin_instantiate(plugin, sampleRate, world.features());
    if (!instance_) return;
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    // The buffers get their final size before any port is connected: the plugin keeps the
    // addresses, and a later reallocation would leave it with dangling ones.
    controls_.assign(ports, 0.0f);
    std::vector<float> defaults(ports, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    left_.assign(maxBlock_, 0.0f);
    right_.assign(maxBlock_, 0.0f);
    sequence_.assign(kSequenceBytes / sizeof(std::uint64_t), 0);
    for (std::uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        symbols_[lilv_node_as_string(lilv_port_get_symbol(plugin, port))] = i;
        if (i >= kLv2FirstControlPort) {
            controls_[i] = defaults[i];
            lilv_instance_connect_port(instance_, i, &controls_[i]);
        }
    }
    lilv_instance_connect_port(instance_, kLv2PortMidiIn, sequence_.data());
    lilv_instance_connect_port(instance_, kLv2PortOutLeft, left_.data());
    lilv_instance_connect_port(instance_, kLv2PortOutRight, right_.data());
    activate();
}

Lv2Instance::~Lv2Instance()
{
    if (!instance_) return;
    // LV2 wants an active instance deactivated before its cleanup.
    deactivate();
    lilv_instance_free(instance_);
    if (!stateDir_.empty()) std::filesystem::remove_all(stateDir_);
}

void Lv2Instance::activate()
{
    if (active_) return;
    lilv_instance_activate(instance_);
    active_ = true;
}

void Lv2Instance::deactivate()
{
    if (!active_) return;
    lilv_instance_deactivate(instance_);
    active_ = false;
}

std::uint32_t Lv2Instance::portIndex(const std::string& symbol) const
{
    const auto it = symbols_.find(symbol);
    return it == symbols_.end() ? UINT32_MAX : it->second;
}

// An unknown symbol gives UINT32_MAX, for which at() throws instead of writing out of bounds. The
// plugin's port points at this float, so no further call is needed before the next run().
void Lv2Instance::set(const std::string& symbol, float value) { controls_.at(portIndex(symbol)) = value; }

float Lv2Instance::get(const std::string& symbol) const { return controls_.at(portIndex(symbol)); }

void Lv2Instance::writeSequence(const std::vector<TimedMessage>& messages)
{
    std::vector<RawEvent> events;
    for (const TimedMessage& m : messages) events.push_back({m.sample, midiBytes(m.packed)});
    writeSequence(events);
}

// Starts the buffer over, so nothing of an earlier block remains and an empty list gives a valid
// sequence without events. Events are appended as they come, unsorted; LV2 expects their frames in
// ascending order.
void Lv2Instance::writeSequence(const std::vector<RawEvent>& events)
{
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
    seq->atom.type = world_.map(LV2_ATOM__Sequence);
    // The size leaves out the atom's own header but counts the body's 8 bytes; each append adds to
    // it.
    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
    seq->body.unit = 0;
    seq->body.pad = 0;
    const LV2_URID midiEvent = world_.map(LV2_MIDI__MidiEvent);
    std::vector<std::uint8_t> event;
    for (const RawEvent& e : events) {
        event.assign(sizeof(LV2_Atom_Event), 0);
        auto* header = reinterpret_cast<LV2_Atom_Event*>(event.data());
        header->time.frames = e.frame;
        header->body.type = midiEvent;
        header->body.size = static_cast<std::uint32_t>(e.bytes.size());
        event.insert(event.end(), e.bytes.begin(), e.bytes.end());
        // The capacity is the body's, hence less the 8-byte atom header. Events that do not fit
        // end the test program, so that no test goes on with messages missing.
        if (!lv2_atom_sequence_append_event(seq, kSequenceBytes - sizeof(LV2_Atom),
                                            reinterpret_cast<const LV2_Atom_Event*>(event.data()))) {
            std::abort();
        }
    }
}

void Lv2Instance::runBlock(const std::vector<TimedMessage>& messages, std::uint32_t frames, std::vector<float>* left)
{
    writeSequence(messages);
    run(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Compares bits, so 0.0 and -0.0 count as different while identical NaNs do not. frames
        // must not exceed maxBlock_, the length of both vectors.
        if (std::memcmp(&left_[i], &right_[i], sizeof(float)) != 0) ++rightDiffers_;
    }
    if (left) left->insert(left->end(), left_.begin(), left_.begin() + frames);
}

std::vector<float> Lv2Instance::play(const std::vector<TimedMessage>& messages, std::int64_t frames,
                                     std::uint32_t block)
{
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(frames));
    std::size_t next = 0;
    std::vector<TimedMessage> inBlock;
    // block must be from 1 to maxBlock_; with 0 the loop would not advance.
    for (std::int64_t at = 0; at < frames; at += block) {
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(block, frames - at));
        inBlock.clear();
        // Needs messages sorted by sample, as next only moves forward. With blocks of 256, a
        // message at 300 goes into the second block at frame 300 - 256 = 44; one at or past the
        // total length is not sent.
        while (next < messages.size() && messages[next].sample < at + n) {
            inBlock.push_back({messages[next].sample - at, messages[next].packed});
            ++next;
        }
        runBlock(inBlock, n, &out);
    }
    return out;
}

const void* Lv2Instance::portValue(const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type)
{
    auto* me = static_cast<Lv2Instance*>(self);
    const std::uint32_t index = me->portIndex(symbol);
    // UINT32_MAX would pass the second test, so an unknown symbol needs the first. The MIDI and
    // audio ports have no single value to save.
    if (index == UINT32_MAX || index < kLv2FirstControlPort) return nullptr;
    *size = sizeof(float);
    *type = me->world_.map(LV2_ATOM__Float);
    return &me->controls_[index];
}

void Lv2Instance::setPortValue(const char* symbol, void* self, const void* value, std::uint32_t size,
                               std::uint32_t type)
{
    auto* me = static_cast<Lv2Instance*>(self);
    const std::uint32_t index = me->portIndex(symbol);
    if (index == UINT32_MAX || index < kLv2FirstControlPort) return;
    // A value read back from text may come as another number type than the float that was saved,
    // so three are taken. Any other type, or a size that does not match, leaves the port as it
    // was.
    if (type == me->world_.map(LV2_ATOM__Float) && size == sizeof(float)) {
        std::memcpy(&me->controls_[index], value, sizeof(float));
    } else if (type == me->world_.map(LV2_ATOM__Double) && size == sizeof(double)) {
        double d;
        std::memcpy(&d, value, sizeof d);
        me->controls_[index] = static_cast<float>(d);
    } else if (type == me->world_.map(LV2_ATOM__Int) && size == sizeof(std::int32_t)) {
        std::int32_t v;
        std::memcpy(&v, value, sizeof v);
        me->controls_[index] = static_cast<float>(v);
    }
}

LilvState* Lv2Instance::save()
{
    // The first save creates the folder, later ones reuse it, and the destructor removes it.
    if (stateDir_.empty()) {
        char pattern[] = "/tmp/quavermill-lv2-state-XXXXXX";
        if (mkdtemp(pattern)) stateDir_ = pattern;
    }
    const std::string dir = stateDir_.string();
    return lilv_state_new_from_instance(world_.plugin(), instance_, world_.mapFeature(), nullptr, dir.c_str(),
                                        dir.c_str(), dir.c_str(), portValue, this, LV2_STATE_IS_POD,
                                        world_.features());
}

void Lv2Instance::restore(const LilvState* state, bool withPorts)
{
    // Without a callback lilv restores only the state interface's properties.
    lilv_state_restore(state, instance_, withPorts ? setPortValue : nullptr, this, 0, world_.features());
}

namespace {

// What the two callbacks below get as their handle: restoreProperty fills data and size for
// retrieveOne to hand out, while savedText leaves them empty and reads stored after storeOne.
struct OneProperty {
    LV2_URID key;
    const void* data;
    std::size_t size;
    LV2_URID type;
    std::string stored;
};

const void* retrieveOne(LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                        std::uint32_t* flags)
{
    const auto* p = static_cast<const OneProperty*>(handle);
    // Null data plays a state that lacks the property.
    if (key != p->key || !p->data) return nullptr;
    *size = p->size;
    *type = p->type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return p->data;
}

LV2_State_Status storeOne(LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                          std::uint32_t type, std::uint32_t)
{
    auto* p = static_cast<OneProperty*>(handle);
    if (key != p->key || type != p->type || size == 0) return LV2_STATE_ERR_BAD_TYPE;
    // An atom string's size includes its terminating zero, dropped here: "abc" arrives with size 4
    // and 3 characters are kept. Size 0 is refused above because size - 1 would wrap around.
    p->stored.assign(static_cast<const char*>(value), size - 1);
    return LV2_STATE_SUCCESS;
}

}  // namespace

LV2_State_Status Lv2Instance::restoreProperty(const void* data, std::size_t size, LV2_URID type)
{
    const auto* iface =
        static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
    if (!iface) return LV2_STATE_ERR_NO_FEATURE;
    // Holds the caller's pointer, not a copy, so data must stay valid until restore returns.
    OneProperty p{world_.map(kLv2PatchStateUri), data, size, type, {}};
    return iface->restore(lilv_instance_get_handle(instance_), retrieveOne, &p, 0, world_.features());
}

LV2_State_Status Lv2Instance::restoreText(const std::string& text)
{
    return restoreProperty(text.c_str(), text.size() + 1, world_.map(LV2_ATOM__String));
}

std::string Lv2Instance::savedText()
{
    const auto* iface =
        static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
    if (!iface) return {};
    OneProperty p{world_.map(kLv2PatchStateUri), nullptr, 0, world_.map(LV2_ATOM__String), {}};
    if (iface->save(lilv_instance_get_handle(instance_), storeOne, &p, 0, world_.features()) != LV2_STATE_SUCCESS) {
        return {};
    }
    return p.stored;
}

std::vector<std::uint8_t> midiBytes(unsigned int packed)
{
    const auto status = static_cast<std::uint8_t>(packed & 0xFF);
    std::vector<std::uint8_t> bytes = {status, static_cast<std::uint8_t>((packed >> 8) & 0xFF)};
    // The mask drops the channel and the bit that tells 0xC0 from 0xD0, so both compare equal to
    // 0xC0 and stay at two bytes. A note-on, 0x90 & 0xE0 = 0x80, gets its third: 0x643C90 becomes
    // 90 3C 64.
    if ((status & 0xE0) != 0xC0) bytes.push_back(static_cast<std::uint8_t>((packed >> 16) & 0xFF));
    return bytes;
}

std::vector<std::int16_t> asEngineSamples(const std::vector<float>& samples)
{
    std::vector<std::int16_t> out;
    out.reserve(samples.size());
    // Samples must lie in [-1, 1): 0.5 gives 16384 and -1.0 gives -32768, but 1.0 would give
    // 32768, one more than 16 bits hold.
    for (const float s : samples) out.push_back(static_cast<std::int16_t>(std::lround(s * 32768.0f)));
    return out;
}
