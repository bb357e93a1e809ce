/*
 * Writes the stage and level an envelope moves on from; the steps after that, such as ATTACK
 * giving way to DECAY, are made by envelopeAdvance.
 */
#include "synth/envelope.h"

#include "synth/shared_value.h"

void envelopeNoteOn(Envelope* envelope)
{
    storeShared(envelope->stage, static_cast<int>(ENV_ATTACK));
    storeShared(envelope->level, 0.0f);
}

void envelopeNoteOff(Envelope* envelope)
{
    // The level is not touched, so a release of 0.5 s started at level 0.6 takes 0.3 s.
    if (loadShared(envelope->stage) != ENV_IDLE) storeShared(envelope->stage, static_cast<int>(ENV_RELEASE));
}

void envelopeSilence(Envelope* envelope)
{
    storeShared(envelope->stage, static_cast<int>(ENV_IDLE));
    storeShared(envelope->level, 0.0f);
}

void envelopeInit(Envelope* envelope, float attack, float decay, float sustain, float release)
{
    envelopeSilence(envelope);
    storeShared(envelope->attack, attack);
    storeShared(envelope->decay, decay);
    storeShared(envelope->sustain, sustain);
    storeShared(envelope->release, release);
}
