// A learned controller's range in scripted frames of the whole frame loop:
// without one, the controller sweeps the control's whole taper; a Shift-drag
// on the control while the controller is listened for sets the range it
// sweeps, which the mapping file keeps in the line's own two numbers.
#include <atomic>
#include <cmath>
#include <string>

#include "menu_fixture.h"
#include "synth/param_taper.h"
#include "ui/controls.h"

namespace {

constexpr float kCutoffX = 673, kCutoffY = 86;
constexpr float kLearnLampX = 996, kLearnLampY = 222;

class LearnRange : public MenuTest {
protected:
    void controlChange(unsigned int cc, unsigned int value)
    {
        midiHandleMessage(midi.get(), 0xB0u | (cc << 8) | (value << 16));
    }
    float cutoff() const { return loadShared(synth->voices[0].filter.cutoff); }
};

}  // namespace

TEST_F(LearnRange, AShiftDragWhileListeningSetsTheRangeTheControllerSweeps)
{
    const Taper taper = paramTaper(kFilterParams[FILTER_PARAM_CUTOFF]);
    clickAt(kLearnLampX, kLearnLampY);
    clickAt(kCutoffX, kCutoffY);  // picked: listening
    ASSERT_EQ(ui->learnState, LEARN_LISTEN);

    // From 8000 Hz down 60 units: three tenths of the taper's travel lower.
    in.nextFrame().shift().mouseAt(kCutoffX, kCutoffY).press();
    loop();
    in.nextFrame().mouseAt(kCutoffX, kCutoffY + 60);
    loop();
    EXPECT_EQ(cutoff(), 8000.0f) << "the range drag moved the control";
    in.nextFrame().release().shift(false);
    loop();
    const float low = taperValue(taper, taperPosition(taper, 8000.0f) - 0.3f);
    EXPECT_NEAR(ui->learnMin, 8000.0f, 0.01f);
    EXPECT_NEAR(ui->learnMax, low, 0.01f);

    controlChange(74, 64);
    loop();  // the master panel binds it
    ASSERT_EQ(ui->learnState, LEARN_IDLE);
    controlChange(74, 0);
    EXPECT_NEAR(cutoff(), 8000.0f, 0.01f);
    controlChange(74, 127);
    EXPECT_NEAR(cutoff(), low, 0.01f);
    controlChange(74, 64);  // halfway along the taper between the two
    EXPECT_NEAR(cutoff(), taperValue(taper, taperPosition(taper, 8000.0f) - 0.3f * 64 / 127), 0.05f);
    const std::string line = readFile("config/cc_Quavermill_MIDI_In.cfg");
    char expected[64];
    std::snprintf(expected, sizeof expected, "74 400 8000.000000 %f\n", low);
    EXPECT_EQ(line, expected);
}

TEST_F(LearnRange, WithoutARangeTheControllerSweepsTheWholeTaper)
{
    clickAt(kLearnLampX, kLearnLampY);
    clickAt(kCutoffX, kCutoffY);
    clickAt(kCutoffX, kCutoffY);  // a click without Shift sets nothing
    controlChange(74, 5);
    loop();
    ASSERT_EQ(ui->learnState, LEARN_IDLE);
    controlChange(74, 0);
    EXPECT_EQ(cutoff(), 20.0f);
    controlChange(74, 127);
    EXPECT_EQ(cutoff(), 20000.0f);
    EXPECT_EQ(readFile("config/cc_Quavermill_MIDI_In.cfg"), "74 400 20.000000 20000.000000\n");
}
