#include "app/period_render.h"

#include "midi/midi.h"
#include "synth/synth.h"

namespace {

// The engine renders 16-bit samples; they pass through this many at a time
// on their way to float.
constexpr int kChunkFrames = 256;

void renderUntil(PeriodRender* period, int until)
{
    std::int16_t chunk[kChunkFrames];
    while (period->done < until) {
        const int left = until - period->done;
        const int n = left < kChunkFrames ? left : kChunkFrames;
        synthFillBuffer(period->synth, chunk, n);
        float* out = period->out + period->done;
        for (int i = 0; i < n; ++i) out[i] = static_cast<float>(chunk[i]) / 32768.0f;
        period->done += n;
    }
}

}  // namespace

void periodBegin(PeriodRender* period, Synth* synth, MidiContext* midi, float* out, int frames)
{
    period->synth = synth;
    period->midi = midi;
    period->out = out;
    period->frames = frames > 0 ? frames : 0;
    period->done = 0;
}

void periodMessage(PeriodRender* period, std::uint32_t frame, unsigned int packed)
{
    const int at = frame < static_cast<std::uint32_t>(period->frames) ? static_cast<int>(frame) : period->frames;
    renderUntil(period, at);
    // The note events the message queues are applied at once (this is the
    // audio thread), so that any number of messages at one frame fits the
    // note-event queue.
    midiHandleMessage(period->midi, packed);
    synthApplyEvents(period->synth);
}

void periodEnd(PeriodRender* period) { renderUntil(period, period->frames); }

void renderPeriod(Synth* synth, MidiContext* midi, const PeriodEvent* events, int count, float* out, int frames)
{
    PeriodRender period;
    periodBegin(&period, synth, midi, out, frames);
    for (int i = 0; i < count; ++i) periodMessage(&period, events[i].frame, events[i].packed);
    periodEnd(&period);
}
