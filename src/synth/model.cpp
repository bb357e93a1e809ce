#include "synth/synth.h"
#include "synth/shared_value.h"

namespace {

void setEnvelopeParams(Envelope* env, float attack, float decay, float sustain, float release)
{
    storeShared(env->attack, attack);
    storeShared(env->decay, decay);
    storeShared(env->sustain, sustain);
    storeShared(env->release, release);
}

void setAmpEnvDefaults(Envelope* env) { setEnvelopeParams(env, 0.005f, 0.1f, 0.7f, 0.5f); }
void setModEnvDefaults(Envelope* env) { setEnvelopeParams(env, 0.005f, 0.5f, 0.0f, 0.1f); }

void setOscillatorDefaults(Oscillator* osc, float gain)
{
    storeShared(osc->dutyCycle, 0.5f);
    storeShared(osc->waveform, static_cast<int>(WAVE_TRIANGLE));
    storeShared(osc->detune, 0.0f);
    storeShared(osc->gain, gain);
    storeShared(osc->octave, 0);
}

void setFilterDefaults(Filter* f)
{
    storeShared(f->cutoff, 8000.0f);
    storeShared(f->resonance, 0.0f);
    storeShared(f->type, static_cast<int>(FILTER_LP));
    storeShared(f->active, 0);
    storeShared(f->modRouting, 0);
    storeShared(f->modDepth, 0.0f);
    storeShared(f->resModRouting, 0);
    storeShared(f->resModDepth, 0.0f);
}

void setLfoDefaults(Lfo* lfo)
{
    storeShared(lfo->rate, 1.0f);
    storeShared(lfo->waveform, static_cast<int>(WAVE_SINE));
    storeShared(lfo->active, 0);
}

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
}

}  // namespace

void synthInit(Synth* synth, float sampleRate)
{
    storeShared(synth->sampleRate, sampleRate);
    storeShared(synth->pitchBend, 0.0f);
    storeShared(synth->pitchBendRange, 2.0f);
    storeShared(synth->nextVoice, 0u);
    storeShared(synth->masterVolume, 0.8f);

    for (Voice& v : synth->voices) {
        // active, modRouting and modDepth of the oscillators keep what they
        // hold (zero in static storage); only the template's first
        // oscillator is switched on below.
        setOscillatorDefaults(&v.osc[0], 4.0f);
        setOscillatorDefaults(&v.osc[1], 0.0f);
        clearOscillatorState(&v.osc[0]);
        clearOscillatorState(&v.osc[1]);
        storeShared(v.frequency, 440.0f);
        storeShared(v.active, 0);
        storeShared(v.note, -1);
        storeShared(v.ampEnv.stage, static_cast<int>(ENV_IDLE));
        storeShared(v.ampEnv.level, 0.0f);
        setAmpEnvDefaults(&v.ampEnv);
        storeShared(v.modEnv.stage, static_cast<int>(ENV_IDLE));
        storeShared(v.modEnv.level, 0.0f);
        setModEnvDefaults(&v.modEnv);
        setFilterDefaults(&v.filter);
        storeShared(v.filter.lowState, 0.0f);
        storeShared(v.filter.bandState, 0.0f);
    }
    storeShared(synth->voices[0].osc[0].active, 1);

    for (Lfo& lfo : synth->lfo) {
        setLfoDefaults(&lfo);
        clearLfoState(&lfo);
    }
}

void synthResetPatch(Synth* synth)
{
    Voice& t = synth->voices[0];
    setOscillatorDefaults(&t.osc[0], 4.0f);
    setOscillatorDefaults(&t.osc[1], 0.0f);
    storeShared(t.osc[0].active, 1);
    storeShared(t.osc[1].active, 0);
    for (Oscillator& osc : t.osc) {
        for (int i = 0; i < kModSlots; ++i) {
            storeShared(osc.modRouting[i], 0);
            storeShared(osc.modDepth[i], 0.0f);
        }
    }
    setAmpEnvDefaults(&t.ampEnv);
    setModEnvDefaults(&t.modEnv);
    setFilterDefaults(&t.filter);

    storeShared(synth->masterVolume, 0.8f);
    storeShared(synth->pitchBendRange, 2.0f);
    for (Lfo& lfo : synth->lfo) setLfoDefaults(&lfo);

    // The template voice's running state and the LFO phases belong to the
    // renderer; it stops the voice's note and clears that state when it takes
    // this event, in order with the note events around it. Writing the state
    // from here could be undone by a sample the renderer is computing.
    noteEventPost(&synth->events, NoteEvent{NOTE_EVENT_RESET_TEMPLATE, 0});
}

void synthResetTemplateState(Synth* synth)
{
    Voice& t = synth->voices[0];
    clearOscillatorState(&t.osc[0]);
    clearOscillatorState(&t.osc[1]);
    storeShared(t.ampEnv.stage, static_cast<int>(ENV_IDLE));
    storeShared(t.ampEnv.level, 0.0f);
    storeShared(t.modEnv.stage, static_cast<int>(ENV_IDLE));
    storeShared(t.modEnv.level, 0.0f);
    storeShared(t.filter.lowState, 0.0f);
    storeShared(t.filter.bandState, 0.0f);
    for (Lfo& lfo : synth->lfo) clearLfoState(&lfo);
}

void synthResetLoadedState(Synth* synth)
{
    noteEventPost(&synth->events, NoteEvent{NOTE_EVENT_RESET_LOADED, 0});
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
    const Voice& t = synth->voices[0];
    for (int v = 1; v < kVoiceCount; ++v) {
        Voice& dst = synth->voices[v];
        for (int o = 0; o < kOscillatorsPerVoice; ++o) {
            const Oscillator& s = t.osc[o];
            Oscillator& d = dst.osc[o];
            storeShared(d.dutyCycle, loadShared(s.dutyCycle));
            storeShared(d.waveform, loadShared(s.waveform));
            storeShared(d.detune, loadShared(s.detune));
            storeShared(d.gain, loadShared(s.gain));
            storeShared(d.active, loadShared(s.active));
            storeShared(d.octave, loadShared(s.octave));
            for (int i = 0; i < kModSlots; ++i) {
                storeShared(d.modRouting[i], loadShared(s.modRouting[i]));
                storeShared(d.modDepth[i], loadShared(s.modDepth[i]));
            }
        }
        for (int e = 0; e < 2; ++e) {
            const Envelope& s = e == 0 ? t.ampEnv : t.modEnv;
            Envelope& d = e == 0 ? dst.ampEnv : dst.modEnv;
            storeShared(d.attack, loadShared(s.attack));
            storeShared(d.decay, loadShared(s.decay));
            storeShared(d.sustain, loadShared(s.sustain));
            storeShared(d.release, loadShared(s.release));
        }
        const Filter& sf = t.filter;
        Filter& df = dst.filter;
        storeShared(df.cutoff, loadShared(sf.cutoff));
        storeShared(df.resonance, loadShared(sf.resonance));
        storeShared(df.type, loadShared(sf.type));
        storeShared(df.active, loadShared(sf.active));
        storeShared(df.modRouting, loadShared(sf.modRouting));
        storeShared(df.modDepth, loadShared(sf.modDepth));
        storeShared(df.resModRouting, loadShared(sf.resModRouting));
        storeShared(df.resModDepth, loadShared(sf.resModDepth));
    }
}
