#include "lv2/sound_handover.h"

#include <bit>

#include "synth/shared_value.h"
#include "synth/synth.h"

void soundValuesRead(const Synth* synth, SoundValues* values)
{
    int count = 0;
    const SoundParam* params = soundParams(&count);
    for (int k = 0; k < count; ++k) {
        const SoundParam& p = params[k];
        const void* record = paramRecord(synth, *p.group);
        values->words[k] = p.field->type == PARAM_FLOAT
                               ? std::bit_cast<std::uint32_t>(loadShared(*paramFloat(record, *p.field)))
                               : std::bit_cast<std::uint32_t>(loadShared(*paramInt(record, *p.field)));
    }
}

void soundValuesWrite(Synth* synth, const SoundValues& values)
{
    int count = 0;
    const SoundParam* params = soundParams(&count);
    for (int k = 0; k < count; ++k) {
        const SoundParam& p = params[k];
        void* record = paramRecord(synth, *p.group);
        if (p.field->type == PARAM_FLOAT) {
            storeShared(*paramFloat(record, *p.field), std::bit_cast<float>(values.words[k]));
        } else {
            storeShared(*paramInt(record, *p.field), std::bit_cast<int>(values.words[k]));
        }
    }
}
