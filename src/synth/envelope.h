#pragma once
// Linear attack-decay-sustain-release envelopes. The attack, decay and release
// times are slopes: the time a change of 1.0 in level takes.
#include "synth/shared_value.h"
#include "synth/synth.h"

// Starts the envelope from 0: stage ATTACK, level 0.
void envelopeNoteOn(Envelope* envelope);

// Moves a sounding envelope to RELEASE from wherever its level stands; an idle
// envelope stays idle.
void envelopeNoteOff(Envelope* envelope);

// Stage IDLE, level 0, and the four parameters.
void envelopeInit(Envelope* envelope, float attack, float decay, float sustain, float release);

// Level change per sample for a stage whose time is the given number of
// seconds per 1.0; a time of 0 or less moves the whole range in one sample.
inline float envelopeStep(float seconds, float sampleRate)
{
    return seconds <= 0.0f ? 1.0f : 1.0f / (seconds * sampleRate);
}

// Advances the envelope by one sample and returns its new level. Inline for
// the renderer's loop over the voices.
inline float envelopeTick(Envelope* envelope, float sampleRate)
{
    const int stage = loadShared(envelope->stage);
    const float level = loadShared(envelope->level);
    switch (stage) {
    case ENV_IDLE:
        storeShared(envelope->level, 0.0f);
        return 0.0f;
    case ENV_ATTACK: {
        const float next = level + envelopeStep(loadShared(envelope->attack), sampleRate);
        if (next >= 1.0f) {
            storeShared(envelope->stage, static_cast<int>(ENV_DECAY));
            storeShared(envelope->level, 1.0f);
            return 1.0f;
        }
        storeShared(envelope->level, next);
        return next;
    }
    case ENV_DECAY: {
        const float next = level - envelopeStep(loadShared(envelope->decay), sampleRate);
        const float sustain = loadShared(envelope->sustain);
        if (sustain >= next) {
            storeShared(envelope->stage, static_cast<int>(ENV_SUSTAIN));
            storeShared(envelope->level, sustain);
            return sustain;
        }
        storeShared(envelope->level, next);
        return next;
    }
    case ENV_SUSTAIN: {
        // Follows the parameter every sample, so an edit is heard at once.
        const float sustain = loadShared(envelope->sustain);
        storeShared(envelope->level, sustain);
        return sustain;
    }
    case ENV_RELEASE: {
        const float next = level - envelopeStep(loadShared(envelope->release), sampleRate);
        if (next <= 0.0f) {
            storeShared(envelope->stage, static_cast<int>(ENV_IDLE));
            storeShared(envelope->level, 0.0f);
            return 0.0f;
        }
        storeShared(envelope->level, next);
        return next;
    }
    default:
        return level;
    }
}
