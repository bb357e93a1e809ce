#pragma once
// Helpers shared by the engine tests.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "single_step.h"
#include "synth/synth.h"

// A zero-filled synthesizer set up as at program start, with the process's
// random generator (single_step.h) back at its starting state.
inline std::unique_ptr<Synth> makeSynth(float sampleRate = 48000.0f)
{
    std::unique_ptr<Synth> s(new Synth{});
    synthInit(s.get(), sampleRate);
    randomReset();
    return s;
}

inline std::vector<std::int16_t> render(Synth* s, int frames)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames > 0 ? frames : 0));
    synthFillBuffer(s, out.data(), frames);
    return out;
}

inline int maxAbs(const std::vector<std::int16_t>& samples)
{
    int m = 0;
    for (std::int16_t x : samples) m = std::max(m, x < 0 ? -static_cast<int>(x) : static_cast<int>(x));
    return m;
}

// Holds the template voice's amplitude envelope at level 1 from the first
// sample: no attack, sustain 1.
inline void flatAmpEnvelope(Synth* s)
{
    Envelope& e = s->voices[0].ampEnv;
    e.attack = 0.0f;
    e.sustain = 1.0f;
}
