#pragma once
// One instance of the instrument plugin: a synthesizer and a MIDI context of
// its own (never the program's), driven by the host's blocks.
//
// run() takes, in this order: a sound that a state restore handed over (it
// wins over the control ports for that block, whose values are then taken as
// seen), the control ports whose value changed since the last run (each
// stored as the patch reader stores its key's value), and the MIDI events of
// the block: their bytes split into short messages by MIDI's rules, as the
// program's inputs split theirs, each decoded as the program decodes it and
// applied before the sample at its frame. The engine's 16-bit samples
// divided by 32768 go to both outputs, and which voices sound at the block's
// end to the voices' output port. run() allocates nothing, takes no
// lock and does no I/O; instantiation, activation and the state functions
// may allocate.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "lv2/sound_handover.h"
#include "midi/byte_splitter.h"
#include "midi/period_render.h"
#include "synth/params.h"

struct Lv2PortLayout;
struct MidiContext;
struct Synth;

class Lv2Instrument {
public:
    // Null when the sample rate is unusable or the host maps no URIDs.
    static std::unique_ptr<Lv2Instrument> create(double sampleRate, const LV2_URID_Map* map);
    ~Lv2Instrument();

    void connect(std::uint32_t port, void* data);
    // Back to silence with the sound kept: what a fresh instance with this
    // sound would play.
    void activate();
    void run(std::uint32_t frames);

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    // May run on another thread than run(): the sound reaches the engine at
    // the start of the next run().
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

private:
    Lv2Instrument() = default;
    void takeRestoredSound();
    void applyControlPorts();
    void markPortsSeen();
    // Receives each short message of the event at eventFrame_.
    static void queueMessage(void* self, unsigned int packed);

    double sampleRate_ = 0;
    Synth* synth_ = nullptr;
    MidiContext* midi_ = nullptr;
    LV2_URID midiEvent_ = 0;
    LV2_URID atomString_ = 0;
    LV2_URID patchKey_ = 0;

    const Lv2PortLayout* ports_ = nullptr;  // which parameter each control port moves
    const LV2_Atom_Sequence* midiIn_ = nullptr;
    float* out_[2] = {nullptr, nullptr};
    float* voicesOut_ = nullptr;  // bit i: voice i sounds
    const float* controls_[kMaxSoundParams] = {};  // by port index from kLv2FirstControlPort
    std::uint32_t seen_[kMaxSoundParams] = {};  // each port's value at the last run, as bits
    bool seenValid_[kMaxSoundParams] = {};      // false until a run has seen the port
    std::uint32_t controlCount_ = 0;

    // The block being rendered, with its messages at their frames.
    MidiByteSplitter splitter_{};  // a system exclusive message may go on from one event into the next
    std::uint32_t eventFrame_ = 0;
    PeriodRender period_{};

    // Restores: the sound merged off the audio thread in staging_, handed
    // over whole. restoreLock_ serialises restore() and save(), never run().
    std::mutex restoreLock_;
    Synth* staging_ = nullptr;
    SoundHandover handover_;
    std::uint32_t restored_ = 0;         // sequence of the last restore; under restoreLock_
    std::atomic<std::uint32_t> applied_{0};  // sequence of the last restore run() applied
};
