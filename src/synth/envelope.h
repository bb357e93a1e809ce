#pragma once
// Linear attack-decay-sustain-release envelopes. The attack, decay and release
// times are slopes: the time a change of 1.0 in level takes.
#include "synth/synth.h"

// Advances the envelope by one sample and returns its new level.
float envelopeTick(Envelope* envelope, float sampleRate);

// Starts the envelope from 0: stage ATTACK, level 0.
void envelopeNoteOn(Envelope* envelope);

// Moves a sounding envelope to RELEASE from wherever its level stands; an idle
// envelope stays idle.
void envelopeNoteOff(Envelope* envelope);

// Stage IDLE, level 0, and the four parameters.
void envelopeInit(Envelope* envelope, float attack, float decay, float sustain, float release);
