#pragma once
// Linear attack-decay-sustain-release envelopes. The attack, decay and release
// times are slopes: the time a change of 1.0 in level takes.
//
// The step is written once, for W lanes side by side (synth/lanes.h): the
// block renderer runs it on vectors of voices.
#include "synth/lanes.h"
#include "synth/synth.h"

// Starts the envelope from 0: stage ATTACK, level 0.
void envelopeNoteOn(Envelope* envelope);

// Moves a sounding envelope to RELEASE from wherever its level stands; an idle
// envelope stays idle.
void envelopeNoteOff(Envelope* envelope);

// Silent at once: stage IDLE, level 0 (no release).
void envelopeSilence(Envelope* envelope);

// Stage IDLE, level 0, and the four parameters.
void envelopeInit(Envelope* envelope, float attack, float decay, float sustain, float release);

// Level change per sample of a stage whose time is the given number of
// seconds per 1.0; a time of 0 or less moves the whole range in one sample.
inline float envelopeSlope(float seconds, float sampleRate)
{
    return seconds <= 0.0f ? 1.0f : 1.0f / (seconds * sampleRate);
}

// One sample of the envelope, lane by lane: moves level and stage on and
// returns the new level. ATTACK rises by its slope to 1, then DECAY falls to
// the sustain level, SUSTAIN follows the sustain parameter on every sample
// (an edit is heard at once), RELEASE falls to 0 and ends in IDLE, which
// stays at 0. A stage number outside these holds its level.
template <int W>
LANES_INLINE typename Lanes<W>::F envelopeAdvance(typename Lanes<W>::F& level, typename Lanes<W>::I& stage,
                                                  typename Lanes<W>::F attackSlope, typename Lanes<W>::F decaySlope,
                                                  typename Lanes<W>::F releaseSlope, typename Lanes<W>::F sustain)
{
    using V = Lanes<W>;
    using F = typename V::F;
    using I = typename V::I;
    const F attacked = level + attackSlope;
    const I attackEnds = V::ge(attacked, 1.0f);
    const F decayed = level - decaySlope;
    const I decayEnds = V::ge(sustain, decayed);
    const F released = level - releaseSlope;
    const I releaseEnds = V::le(released, 0.0f);
    const I attacking = V::equals(stage, ENV_ATTACK);
    const I decaying = V::equals(stage, ENV_DECAY);
    const I releasing = V::equals(stage, ENV_RELEASE);

    F next = level;
    next = V::pick(V::equals(stage, ENV_IDLE), V::splat(0.0f), next);
    next = V::pick(attacking, V::pick(attackEnds, V::splat(1.0f), attacked), next);
    next = V::pick(decaying, V::pick(decayEnds, sustain, decayed), next);
    next = V::pick(V::equals(stage, ENV_SUSTAIN), sustain, next);
    next = V::pick(releasing, V::pick(releaseEnds, V::splat(0.0f), released), next);
    I nextStage = stage;
    nextStage = V::pick(attacking & attackEnds, V::splat(static_cast<std::int32_t>(ENV_DECAY)), nextStage);
    nextStage = V::pick(decaying & decayEnds, V::splat(static_cast<std::int32_t>(ENV_SUSTAIN)), nextStage);
    nextStage = V::pick(releasing & releaseEnds, V::splat(static_cast<std::int32_t>(ENV_IDLE)), nextStage);
    level = next;
    stage = nextStage;
    return next;
}
