#include "midi/period_render.h"

#include <cstring>

#include "midi/midi.h"
#include "synth/synth.h"

namespace {

// The engine's 16-bit samples pass through this many at a time on their way
// to float.
constexpr int kChunkFrames = 256;

// Renders the period on to until with the batch, keeping the messages it
// leaves (at or past until) for later.
void renderUntil(PeriodRender* period, int until)
{
    std::int16_t chunk[kChunkFrames];
    int applied = 0;
    while (period->done < until) {
        const int n = until - period->done < kChunkFrames ? until - period->done : kChunkFrames;
        applied += midiRenderSpan(period->midi, period->synth, period->batch + applied, period->count - applied,
                                  period->done, chunk, n);
        float* out = period->out + period->done;
        for (int i = 0; i < n; ++i) out[i] = static_cast<float>(chunk[i]) / 32768.0f;
        period->done += n;
    }
    period->count -= applied;
    if (applied > 0 && period->count > 0) {
        std::memmove(period->batch, period->batch + applied, sizeof(TimedMessage) * static_cast<unsigned>(period->count));
    }
}

// Applies the batch's messages at once, before the next frame renders; this
// thread is the renderer, so their note events reach the voices at once.
void applyNow(PeriodRender* period)
{
    for (int i = 0; i < period->count; ++i) {
        midiHandleMessage(period->midi, period->batch[i].packed);
        synthApplyEvents(period->synth);
    }
    period->count = 0;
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
    const auto last = static_cast<std::uint32_t>(period->frames > 0 ? period->frames - 1 : 0);
    const int at = static_cast<int>(frame < last ? frame : last);
    if (period->count == kPeriodBatch) {
        // The batch is full: it plays up to this message, and what is left
        // of it (due at this frame) is applied now, ahead of this message.
        renderUntil(period, at);
        applyNow(period);
    }
    period->batch[period->count++] = {at, packed};
}

void periodEnd(PeriodRender* period)
{
    renderUntil(period, period->frames);
    applyNow(period);  // only a period of no frames leaves any
}
