/*
 * Copies a sound's words between a Synth and SoundValues, leaving sequence to the caller.
 */
#include "lv2/sound_handover.h"

#include "synth/synth.h"

void soundValuesRead(const Synth* synth, SoundValues* values) { soundParamsRead(synth, values->words); }

void soundValuesWrite(Synth* synth, const SoundValues& values) { soundParamsWrite(synth, values.words); }
