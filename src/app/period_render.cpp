#include "app/period_render.h"

#include <cstring>

namespace {

// The engine's 16-bit samples pass through this many at a time on their way
// to float.
constexpr int kChunkFrames = 256;

// Renders frames [from, until) of out with the messages; returns how many it
// applied (those at or past until are left).
int renderFloat(MidiContext* midi, Synth* synth, const TimedMessage* messages, int count, float* out, int from,
                int until)
{
    std::int16_t chunk[kChunkFrames];
    int applied = 0;
    for (int at = from; at < until;) {
        const int n = until - at < kChunkFrames ? until - at : kChunkFrames;
        applied += midiRenderSpan(midi, synth, messages + applied, count - applied, at, chunk, n);
        for (int i = 0; i < n; ++i) out[at + i] = static_cast<float>(chunk[i]) / 32768.0f;
        at += n;
    }
    return applied;
}

// Renders the period on to until with the batch, keeping the messages it
// leaves (at or past until) for later.
void renderUntil(PeriodRender* period, int until)
{
    if (until <= period->done) return;
    const int applied =
        renderFloat(period->midi, period->synth, period->batch, period->count, period->out, period->done, until);
    period->done = until;
    period->count -= applied;
    if (applied > 0 && period->count > 0) {
        std::memmove(period->batch, period->batch + applied, sizeof(TimedMessage) * static_cast<unsigned>(period->count));
    }
}

}  // namespace

void periodBegin(PeriodRender* period, MidiContext* midi, Synth* synth, float* out, int frames)
{
    period->midi = midi;
    period->synth = synth;
    period->out = out;
    period->frames = frames > 0 ? frames : 0;
    period->done = 0;
    period->count = 0;
}

void periodMessage(PeriodRender* period, std::uint32_t frame, unsigned int packed)
{
    if (period->frames == 0) return;
    const auto last = static_cast<std::uint32_t>(period->frames - 1);
    const int at = static_cast<int>(frame < last ? frame : last);
    if (period->count == kPeriodBatch) {
        // The batch is full: what it holds is rendered up to this message,
        // or a frame past it when all of them are at its frame.
        renderUntil(period, at);
        if (period->count == kPeriodBatch) renderUntil(period, period->done + 1);
    }
    period->batch[period->count++] = {at, packed};
}

void periodEnd(PeriodRender* period) { renderUntil(period, period->frames); }

int renderPeriod(MidiContext* midi, Synth* synth, const TimedMessage* messages, int count, float* out, int frames)
{
    return frames > 0 && count >= 0 ? renderFloat(midi, synth, messages, count, out, 0, frames) : 0;
}
