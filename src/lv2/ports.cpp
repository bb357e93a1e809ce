/*
 * Turns control port indices into entries of the soundParams() table, which also sets their count.
 */
#include "lv2/ports.h"

#include "synth/params.h"

std::uint32_t lv2ControlPortCount()
{
    int count = 0;
    soundParams(&count);
    return static_cast<std::uint32_t>(count);
}

const SoundParam* lv2ControlPortParam(std::uint32_t port)
{
    int count = 0;
    const SoundParam* params = soundParams(&count);
    // The lower bound is tested first, since the unsigned subtraction would wrap below 3; port 5
    // gives params[2].
    if (port < kLv2FirstControlPort || port - kLv2FirstControlPort >= static_cast<std::uint32_t>(count)) return nullptr;
    return &params[port - kLv2FirstControlPort];
}

float lv2ControlPortDefault(const SoundParam& p) { return paramInitial(*p.field, p.group->instance); }
