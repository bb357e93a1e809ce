#include "synth/envelope.h"

#include "synth/shared_value.h"

namespace {

// Level change per sample for a stage whose time is the given number of
// seconds per 1.0; a time of 0 or less moves the whole range in one sample.
inline float stepFor(float seconds, float sampleRate)
{
    return seconds <= 0.0f ? 1.0f : 1.0f / (seconds * sampleRate);
}

}  // namespace

float envelopeTick(Envelope* envelope, float sampleRate)
{
    const int stage = loadShared(envelope->stage);
    const float level = loadShared(envelope->level);
    switch (stage) {
    case ENV_IDLE:
        storeShared(envelope->level, 0.0f);
        return 0.0f;
    case ENV_ATTACK: {
        const float next = level + stepFor(loadShared(envelope->attack), sampleRate);
        if (next >= 1.0f) {
            storeShared(envelope->stage, static_cast<int>(ENV_DECAY));
            storeShared(envelope->level, 1.0f);
            return 1.0f;
        }
        storeShared(envelope->level, next);
        return next;
    }
    case ENV_DECAY: {
        const float next = level - stepFor(loadShared(envelope->decay), sampleRate);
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
        const float next = level - stepFor(loadShared(envelope->release), sampleRate);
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

void envelopeNoteOn(Envelope* envelope)
{
    storeShared(envelope->stage, static_cast<int>(ENV_ATTACK));
    storeShared(envelope->level, 0.0f);
}

void envelopeNoteOff(Envelope* envelope)
{
    if (loadShared(envelope->stage) != ENV_IDLE) storeShared(envelope->stage, static_cast<int>(ENV_RELEASE));
}

void envelopeInit(Envelope* envelope, float attack, float decay, float sustain, float release)
{
    storeShared(envelope->stage, static_cast<int>(ENV_IDLE));
    storeShared(envelope->level, 0.0f);
    storeShared(envelope->attack, attack);
    storeShared(envelope->decay, decay);
    storeShared(envelope->sustain, sustain);
    storeShared(envelope->release, release);
}
