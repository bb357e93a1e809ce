#include "synth/envelope.h"
#include "synth/params.h"
#include "synth/random.h"
#include "synth/shared_value.h"
#include "synth/synth.h"

namespace {

void clearLfoState(Lfo* lfo)
{
    storeShared(lfo->phase, 0.0f);
    storeShared(lfo->holdValue, 0.0f);
    storeShared(lfo->holdPhase, 0.0f);
}

void clearOscillatorState(Oscillator* osc)
{
    storeShared(osc->phase, 0.0f);
    storeShared(osc->noiseValue, 0.0f);
    storeShared(osc->noisePhase, 0.0f);
    osc->blepDuty = 0.0f;
    for (float& c : osc->blepCarry) c = 0.0f;
}

void clearVoiceState(Voice& v)
{
    clearOscillatorState(&v.osc[0]);
    clearOscillatorState(&v.osc[1]);
    storeShared(v.frequency, 440.0f);
    storeShared(v.active, 0);
    storeShared(v.note, -1);
    envelopeSilence(&v.ampEnv);
    envelopeSilence(&v.modEnv);
    storeShared(v.filter.lowState, 0.0f);
    storeShared(v.filter.bandState, 0.0f);
    v.heldByPedal = 0;
    storeShared(v.velocity, 127);
}

}  // namespace

void synthInit(Synth* synth, float sampleRate)
{
    storeShared(synth->sampleRate, sampleRate);
    storeShared(synth->pitchBend, 0.0f);
    storeShared(synth->nextVoice, 0u);
    synth->sustainPedal = 0;
    synth->random = kRandomStart;
    for (std::uint32_t& word : synth->keysDown) word = 0;

    // Every voice gets the initial sound, but for the oscillators' switches,
    // routings and depths, which keep what they hold (zero in static
    // storage): only the template's first oscillator is switched on below.
    for (Voice& v : synth->voices) {
        for (const ParamGroup& g : kParamGroups) {
            if (paramGroupInVoice(g)) paramSetInitial(paramRecordInVoice(&v, g), g, true);
        }
        clearVoiceState(v);
    }
    storeShared(synth->voices[0].osc[0].active, 1);

    for (const ParamGroup& g : kParamGroups) {
        if (!paramGroupInVoice(g)) paramSetInitial(paramRecord(synth, g), g, false);
    }
    for (Lfo& lfo : synth->lfo) clearLfoState(&lfo);
}

void synthResetPatch(Synth* synth)
{
    // Every parameter of the template voice, the LFOs and the master section.
    for (const ParamGroup& g : kParamGroups) paramSetInitial(paramRecord(synth, g), g, false);

    // The template voice's running state and the LFO phases belong to the
    // renderer; it stops the voice's note and clears that state when it takes
    // this event, in order with the note events around it. Writing the state
    // from here could be undone by a sample the renderer is computing.
    noteEventPost(&synth->events, NoteEvent{NOTE_EVENT_RESET_TEMPLATE, 0, 0, 0});
}

void synthResetTemplateState(Synth* synth)
{
    Voice& t = synth->voices[0];
    clearOscillatorState(&t.osc[0]);
    clearOscillatorState(&t.osc[1]);
    envelopeSilence(&t.ampEnv);
    envelopeSilence(&t.modEnv);
    storeShared(t.filter.lowState, 0.0f);
    storeShared(t.filter.bandState, 0.0f);
    for (Lfo& lfo : synth->lfo) clearLfoState(&lfo);
}

void synthResetLoadedState(Synth* synth)
{
    noteEventPost(&synth->events, NoteEvent{NOTE_EVENT_RESET_LOADED, 0, 0, 0});
}

void synthApplyLoadedReset(Synth* synth)
{
    for (Lfo& lfo : synth->lfo) {
        storeShared(lfo.phase, 0.0f);
        storeShared(lfo.holdPhase, 0.0f);
    }
    storeShared(synth->voices[0].filter.lowState, 0.0f);
    storeShared(synth->voices[0].filter.bandState, 0.0f);
}

void synthSyncVoices(Synth* synth)
{
    for (const ParamGroup& g : kParamGroups) {
        if (!paramGroupInVoice(g)) continue;
        const void* from = paramRecordInVoice(&synth->voices[0], g);
        for (int v = 1; v < kVoiceCount; ++v) {
            void* to = paramRecordInVoice(&synth->voices[v], g);
            for (int i = 0; i < g.fieldCount; ++i) paramStoreWord(to, g.fields[i], paramLoadWord(from, g.fields[i]));
        }
    }
}
