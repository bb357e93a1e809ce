// Messages placed at their exact samples while a span renders.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/midi.h"
#include "midi/render_span.h"
#include "synth/synth.h"

namespace {

// Places timestamped messages in rendered spans through midiRenderSpan and finds where they take
// effect by the first non-zero sample. A message must sound from its own sample, spans rendered
// one after another must equal one long span, and messages at or past a span's end stay with the
// caller. The return value counts the messages taken, so a caller going span by span moves its
// message pointer on by that much.
unsigned int noteOn(int note) { return 0x90u | (static_cast<unsigned>(note) << 8) | (100u << 16); }
unsigned int noteOff(int note) { return 0x80u | (static_cast<unsigned>(note) << 8); }

struct Engine {
    std::unique_ptr<Synth> synth = std::make_unique<Synth>();
    std::unique_ptr<MidiContext> midi = std::make_unique<MidiContext>();
    Engine()
    {
        synthInit(synth.get(), 48000.0f);
        midiInit(midi.get(), synth.get());
        synthSyncVoices(synth.get());
    }
};

// The index returned counts from the start of the buffer, not from `from`; -1 means silence to the
// end.
int firstSound(const std::vector<std::int16_t>& samples, int from)
{
    for (int i = from; i < static_cast<int>(samples.size()); ++i) {
        if (samples[i] != 0) return i;
    }
    return -1;
}

TEST(RenderSpan, EachMessageTakesEffectAtItsSample)
{
    for (int at : {0, 1, 511, 1023}) {
        SCOPED_TRACE(at);
        Engine e;
        const TimedMessage messages[] = {{at, noteOn(69)}};
        std::vector<std::int16_t> out(1024, 0);
        EXPECT_EQ(midiRenderSpan(e.midi.get(), e.synth.get(), messages, 1, 0, out.data(), 1024), 1);
        EXPECT_EQ(firstSound(out, 0), at);
    }
}

TEST(RenderSpan, SpansContinueOneAnotherAsOneLongRender)
{
    // Messages over three spans of 1024, the second starting at sample 1024,
    // against the same messages in one span of 3072.
    const std::vector<TimedMessage> messages = {
        {-5, noteOn(60)}, {700, noteOn(64)}, {1500, noteOn(67)}, {1500, noteOff(60)}, {2047, noteOff(64)},
        {2048, noteOn(72)}, {3071, noteOff(67)},
    };
    Engine whole;
    std::vector<std::int16_t> expected(3072);
    EXPECT_EQ(midiRenderSpan(whole.midi.get(), whole.synth.get(), messages.data(), 7, 0, expected.data(), 3072), 7);

    Engine pieces;
    std::vector<std::int16_t> got(3072);
    int taken = 0;
    for (int span = 0; span < 3; ++span) {
        // Message times stay absolute while the span's start moves on. The spans take 2, 3 and 2
        // messages: the one at 2047 is the second span's last sample, the one at 2048 the third's
        // first.
        taken += midiRenderSpan(pieces.midi.get(), pieces.synth.get(), messages.data() + taken, 7 - taken,
                                1024 * span, got.data() + 1024 * span, 1024);
    }
    EXPECT_EQ(taken, 7);
    EXPECT_EQ(got, expected);
    // Two silent buffers would also be equal.
    EXPECT_NE(firstSound(got, 0), -1);
}

TEST(RenderSpan, MessagesAtOrPastTheEndWait)
{
    Engine e;
    const TimedMessage messages[] = {{100, noteOn(69)}, {1024, noteOn(72)}, {5000, noteOn(76)}};
    std::vector<std::int16_t> out(1024);
    // Sample 1024 is one past the span's last, 1023.
    EXPECT_EQ(midiRenderSpan(e.midi.get(), e.synth.get(), messages, 3, 0, out.data(), 1024), 1);
    EXPECT_EQ(midiRenderSpan(e.midi.get(), e.synth.get(), messages, 3, 0, out.data(), 0), 0);
}

}  // namespace
