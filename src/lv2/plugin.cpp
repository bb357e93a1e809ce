#include "lv2/plugin.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include "lv2/ports.h"
#include "midi/byte_splitter.h"
#include "midi/midi.h"
#include "patch_format/patch_file.h"
#include "synth/synth.h"

namespace {

// Rates the engine is asked to run at: every rate a host uses, and nothing
// that would make its per-sample steps meaningless.
constexpr double kLowestRate = 8000.0;
constexpr double kHighestRate = 768000.0;

static_assert(std::is_trivially_copyable_v<Synth>, "a Synth is put back to zero with memset");

}  // namespace

std::unique_ptr<Lv2Instrument> Lv2Instrument::create(double sampleRate, const LV2_URID_Map* map)
{
    if (!map || !map->map || !(sampleRate >= kLowestRate && sampleRate <= kHighestRate)) return nullptr;
    // A released port with no parameter behind it: no instance, rather
    // than one whose ports mean what the host did not store.
    const Lv2PortLayout& ports = lv2Ports();
    if (ports.count == 0) return nullptr;
    std::unique_ptr<Lv2Instrument> p(new (std::nothrow) Lv2Instrument);
    if (!p) return nullptr;
    p->sampleRate_ = sampleRate;
    p->synth_ = new (std::nothrow) Synth{};
    p->staging_ = new (std::nothrow) Synth{};
    p->midi_ = new (std::nothrow) MidiContext{};
    if (!p->synth_ || !p->staging_ || !p->midi_) return nullptr;
    synthInit(p->synth_, static_cast<float>(sampleRate));
    synthInit(p->staging_, static_cast<float>(sampleRate));
    midiInit(p->midi_, p->synth_);
    p->midiEvent_ = map->map(map->handle, LV2_MIDI__MidiEvent);
    p->atomString_ = map->map(map->handle, LV2_ATOM__String);
    p->patchKey_ = map->map(map->handle, kLv2PatchStateUri);
    p->ports_ = &ports;
    p->controlCount_ = ports.count - kLv2FirstControlPort;
    return p;
}

Lv2Instrument::~Lv2Instrument()
{
    delete midi_;
    delete staging_;
    delete synth_;
}

void Lv2Instrument::connect(std::uint32_t port, void* data)
{
    if (port == kLv2PortMidiIn) {
        midiIn_ = static_cast<const LV2_Atom_Sequence*>(data);
    } else if (port == kLv2PortOutLeft || port == kLv2PortOutRight) {
        out_[port - kLv2PortOutLeft] = static_cast<float*>(data);
    } else if (port == ports_->voicesPort) {
        voicesOut_ = static_cast<float*>(data);
    } else if (port >= kLv2FirstControlPort && port - kLv2FirstControlPort < controlCount_) {
        controls_[port - kLv2FirstControlPort] = static_cast<const float*>(data);
    }
}

void Lv2Instrument::activate()
{
    // A fresh engine (voices silent, LFOs at rest, pedal up, no pending
    // events) with the sound it had, and the noise source from its start,
    // so that each activation plays as the offline renderer does.
    SoundValues sound;
    soundValuesRead(synth_, &sound);
    std::memset(static_cast<void*>(synth_), 0, sizeof *synth_);
    synthInit(synth_, static_cast<float>(sampleRate_));
    soundValuesWrite(synth_, sound);
    synthSyncVoices(synth_);
    midiInit(midi_, synth_);
    splitter_ = MidiByteSplitter{};
}

void Lv2Instrument::takeRestoredSound()
{
    const SoundValues* sound = handover_.take();
    if (!sound) return;
    soundValuesWrite(synth_, *sound);
    // As a patch load does: the LFOs restart and the filter memory clears.
    synthResetLoadedState(synth_);
    synthSyncVoices(synth_);
    // The restored sound holds; a port moves it again once its value changes.
    markPortsSeen();
    applied_.store(sound->sequence, std::memory_order_release);
}

void Lv2Instrument::markPortsSeen()
{
    for (std::uint32_t i = 0; i < controlCount_; ++i) {
        if (!controls_[i]) continue;
        seen_[i] = std::bit_cast<std::uint32_t>(*controls_[i]);
        seenValid_[i] = true;
    }
}

void Lv2Instrument::applyControlPorts()
{
    bool changed = false;
    for (std::uint32_t i = 0; i < controlCount_; ++i) {
        if (!controls_[i]) continue;
        const float value = *controls_[i];
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
        if (seenValid_[i] && seen_[i] == bits) continue;
        seen_[i] = bits;
        seenValid_[i] = true;
        lv2StorePortValue(synth_, *ports_->params[kLv2FirstControlPort + i], value);
        changed = true;
    }
    if (changed) synthSyncVoices(synth_);
}

void Lv2Instrument::queueMessage(void* self, unsigned int packed)
{
    auto* me = static_cast<Lv2Instrument*>(self);
    periodMessage(&me->period_, me->eventFrame_, packed);
}

void Lv2Instrument::run(std::uint32_t frames)
{
    takeRestoredSound();
    applyControlPorts();

    // Both outputs carry the one signal; with neither connected, the block's
    // messages still take effect (at once).
    float* out = out_[0] ? out_[0] : out_[1];
    periodBegin(&period_, midi_, synth_, out, out ? static_cast<int>(frames) : 0);
    if (midiIn_) {
        const std::uint32_t last = frames > 0 ? frames - 1 : 0;
        std::uint32_t previous = 0;
        LV2_ATOM_SEQUENCE_FOREACH(midiIn_, ev)
        {
            if (ev->body.type != midiEvent_) continue;
            // Within the block and in order, whatever the host sends: an event
            // out of place plays at the nearest frame it can, never not at all.
            const std::int64_t at = ev->time.frames;
            std::uint32_t frame = at <= 0 ? 0 : at >= static_cast<std::int64_t>(last) ? last : static_cast<std::uint32_t>(at);
            if (frame < previous) frame = previous;
            previous = frame;
            eventFrame_ = frame;
            // The event's bytes into short messages by MIDI's rules, as the
            // program's inputs take theirs.
            midiSplitEvent(&splitter_, static_cast<const unsigned char*>(LV2_ATOM_BODY_CONST(&ev->body)),
                           ev->body.size, queueMessage, this);
        }
    }
    periodEnd(&period_);
    if (voicesOut_) {
        std::uint32_t mask = 0;
        for (int i = 0; i < kVoiceCount; ++i) {
            if (synth_->voices[i].active) mask |= 1u << i;
        }
        *voicesOut_ = lv2VoicesValue(mask);
    }
    if (out_[0] && out_[1] && out_[1] != out_[0]) std::memcpy(out_[1], out_[0], sizeof(float) * frames);
}
