// The envelope panel's stage line follows voice 0 as the real renderer plays
// it; and its shape and sliders.
#include <cstdint>

#include "panel_fixture.h"

namespace {

struct Shown {
    std::string text;
    Color color;
};

bool operator==(const Shown& a, const Shown& b) { return a.text == b.text && a.color == b.color; }
std::ostream& operator<<(std::ostream& os, const Shown& s) { return os << s.text << " " << s.color; }

const Shown kIdle{"IDLE", {130, 130, 130, 255}};
const Shown kAttack{"ATTACK", {0, 228, 48, 255}};
const Shown kDecay{"DECAY", {253, 249, 0, 255}};
const Shown kSustain{"SUSTAIN", {102, 191, 255, 255}};
const Shown kRelease{"RELEASE", {230, 41, 55, 255}};

class EnvelopePanelTest : public PanelTest {
protected:
    // The amplitude panel's stage text, at (x + 62, y + 204) of (240, 10).
    Shown ampStage() const
    {
        const TextAt t = textAt(302, 214);
        EXPECT_EQ(t.colors.size(), 1u) << t.text;
        return Shown{t.text, t.colors.empty() ? Color{} : t.colors.front()};
    }

    // Renders `seconds` of sound in small blocks, drawing a frame after each,
    // and appends every change of the amplitude panel's stage line to `seen`.
    void playFor(double seconds, std::vector<Shown>* seen)
    {
        std::int16_t block[32];
        const int blocks = static_cast<int>(seconds * 48000 / 32);
        for (int i = 0; i < blocks; ++i) {
            synthFillBuffer(synth.get(), block, 32);
            in.nextFrame();
            frame();
            const Shown now = ampStage();
            if (seen->empty() || !(seen->back() == now)) seen->push_back(now);
        }
    }

    int stageOf(int voice) const { return loadShared(synth->voices[voice].ampEnv.stage); }
};

}  // namespace

TEST_F(EnvelopePanelTest, StageLineFollowsTheNoteVoiceZeroPlays)
{
    frame();
    EXPECT_EQ(ampStage(), kIdle) << "no note";
    EXPECT_EQ(textAt(246, 214).text, "Stage: IDLE");
    EXPECT_EQ(textAt(302, 504).text, "IDLE") << "the modulation envelope's panel";

    std::vector<Shown> seen{ampStage()};
    synthNoteOn(synth.get(), 60);
    playFor(0.3, &seen);  // attack 5 ms, decay to 0.7 in 30 ms
    ASSERT_TRUE(loadShared(synth->voices[0].active));
    synthNoteOff(synth.get(), 60);
    playFor(0.6, &seen);  // release from 0.7 in 0.35 s
    EXPECT_EQ(seen, (std::vector<Shown>{kIdle, kAttack, kDecay, kSustain, kRelease, kIdle}));
}

TEST_F(EnvelopePanelTest, ANoteOnAnotherVoiceDoesNotChangeTheStageLine)
{
    std::vector<Shown> seen;
    synthNoteOn(synth.get(), 60);
    playFor(0.2, &seen);
    ASSERT_EQ(ampStage(), kSustain);

    // The second note takes voice 1 and starts its attack there.
    seen.clear();
    synthNoteOn(synth.get(), 64);
    playFor(0.002, &seen);
    ASSERT_EQ(loadShared(synth->voices[1].note), 64);
    EXPECT_EQ(stageOf(1), ENV_ATTACK);
    playFor(0.2, &seen);
    EXPECT_EQ(seen, (std::vector<Shown>{kSustain}));

    // Voice 0 ends while voice 1 still holds its note: the line reads IDLE.
    synthNoteOff(synth.get(), 60);
    playFor(0.6, &seen);
    EXPECT_EQ(stageOf(1), ENV_SUSTAIN);
    EXPECT_EQ(seen, (std::vector<Shown>{kSustain, kRelease, kIdle}));
}

TEST_F(EnvelopePanelTest, ShapeShowsTheValuesOfTheFrameStartAndSlidersStayInRange)
{
    Envelope& env = synth->voices[0].ampEnv;
    env.attack = 0.0f;
    env.decay = 0.0f;
    env.release = 0.0f;
    env.sustain = 0.25f;
    frame();
    // The shape box, then the outline: with no times the sustain line spans the box.
    std::vector<PaintCall> green;
    for (const PaintCall& c : painter.of(PaintCall::Kind::Line)) {
        if (c.color == Color{0, 228, 48, 255} && c.from.x >= 246 && c.to.x <= 414 && c.from.y < 100) green.push_back(c);
    }
    ASSERT_EQ(green.size(), 4u);
    EXPECT_FLOAT_EQ(green[2].from.x, 246);
    EXPECT_FLOAT_EQ(green[2].to.x, 414);
    EXPECT_FLOAT_EQ(green[2].from.y, 36 + 40 * 0.75f);

    // Dragging the attack slider far right and left stops at its ends.
    in.nextFrame().mouseAt(300, 96).press();
    frame();
    in.nextFrame().mouseAt(900, 96).hold();
    frame();
    EXPECT_FLOAT_EQ(env.attack, 2.0f);
    in.nextFrame().mouseAt(-300, 96).hold();
    frame();
    EXPECT_FLOAT_EQ(env.attack, 0.001f);
    in.nextFrame().release();
    frame();
    EXPECT_FLOAT_EQ(synth->voices[0].modEnv.attack, 0.005f) << "the other envelope is untouched";
}
