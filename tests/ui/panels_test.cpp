// The synth panels driven by scripted frames: lamps and selectors, the control
// registry they fill, controller bindings by control id, and what they draw.
#include <algorithm>
#include <functional>
#include <tuple>

#include "panel_fixture.h"
#include "ui/controls.h"

namespace {

// A lamp of some panel, the field it edits and what a hit makes of it
// (starting from the initial patch).
struct LampCase {
    const char* name;
    float bx, by;  // top-left corner of the lamp, canvas units
    // Takes the synthesizer as an argument, so the table needs no live object and the field is
    // read afresh after each reset and click.
    std::function<int(const Synth&)> read;
    int before;
    // Must differ from `before`, or a hit could not be told from a miss.
    int afterHit;
};

// One row for each sort of lamp: on/off switches, source lamps that store a code, and pick-one
// lamps for octave and filter type. Oscillator and filter fields are read from voices[0], the
// voice these panels edit, while the LFOs sit on the synthesizer itself.
std::vector<LampCase> lampCases()
{
    return {
        {"oscillator 0 Active", 208, 12, [](const Synth& s) { return s.voices[0].osc[0].active; }, 1, 0},
        {"oscillator 1 E0 of the pulse-width row", 152, 522,
         [](const Synth& s) { return s.voices[0].osc[1].modRouting[0]; }, 0, MOD_E0},
        {"oscillator 0 octave +2", 208, 140, [](const Synth& s) { return s.voices[0].osc[0].octave; }, 0, 2},
        {"LFO 0 Active", 588, 12, [](const Synth& s) { return s.lfo[0].active; }, 0, 1},
        {"filter BP", 662, 48, [](const Synth& s) { return s.voices[0].filter.type; }, FILTER_LP, FILTER_BP},
        {"filter L1 of the resonance row", 796, 216,
         [](const Synth& s) { return s.voices[0].filter.resModRouting; }, 0, MOD_L1},
    };
}

}  // namespace

// Presses every lamp at eight points around its 16 by 16 box and compares the field with the value
// a hit or a miss should leave. The box includes all four edges: for a lamp whose corner is at
// (208, 12), a press at x 224 still counts and one at x 224.25 does not.
TEST_F(PanelTest, LampsAreHitOnTheirEdgesAndNotBeyond)
{
    struct Point {
        float dx, dy;
        // Offsets are from the lamp's top-left corner. The quarter steps are exact in a float, so
        // adding them to whole coordinates puts the press just where the table says.
        bool hits;
    };
    const Point points[] = {
        {0, 0, true},      {16, 8, true},     {8, 16, true},     {16, 16, true},
        {16.25f, 8, false}, {8, 16.25f, false}, {-0.25f, 8, false}, {8, -0.25f, false},
    };
    for (const LampCase& lamp : lampCases()) {
        for (const Point& pt : points) {
            // Every point starts from the initial patch, because a hit changes the field: without
            // the reset, a second hit on an Active lamp would switch it back and look like a miss.
            synthResetPatch(synth.get());
            // A wrong starting value would make the comparison below meaningless, so the test
            // stops here instead of reporting misleading hits.
            ASSERT_EQ(lamp.read(*synth), lamp.before) << lamp.name;
            click(lamp.bx + pt.dx, lamp.by + pt.dy);
            EXPECT_EQ(lamp.read(*synth), pt.hits ? lamp.afterHit : lamp.before)
                << lamp.name << " pressed at +" << pt.dx << ", +" << pt.dy;
        }
    }
}

// Runs each control through two gestures. First a press on it, held and then dragged, must change
// the field once, on the press frame. Then a press made elsewhere and dragged onto the control
// must change nothing.
TEST_F(PanelTest, LampsAndSelectorsActOnThePressOnly)
{
    struct PressCase {
        const char* name;
        float x, y;    // the press
        // For a selector this is the next choice: L0 of the pitch row is pressed at x 196 and the
        // button is then dragged to L1 at x 214. An Active switch has no such neighbour, so the
        // pointer only shifts within the same lamp.
        float x2, y2;  // where the held button then goes: a neighbour of the same row
        std::function<int(const Synth&)> read;
        int expected;
    };
    const PressCase cases[] = {
        {"oscillator 0 Active", 216, 20, 216, 24, [](const Synth& s) { return s.voices[0].osc[0].active; }, 0},
        {"oscillator 0 L0 of the pitch row", 196, 220, 214, 220,
         [](const Synth& s) { return s.voices[0].osc[0].modRouting[1]; }, MOD_L0},
        {"oscillator 1 octave -1", 165, 498, 148, 498, [](const Synth& s) { return s.voices[0].osc[1].octave; }, -1},
        {"oscillator 0 Saw icon", 60, 56, 78, 56, [](const Synth& s) { return s.voices[0].osc[0].waveform; },
         WAVE_SAW},
        {"LFO 1 Pulse icon", 516, 221, 534, 221, [](const Synth& s) { return s.lfo[1].waveform; }, WAVE_PULSE},
        {"LFO 1 Active", 596, 185, 596, 190, [](const Synth& s) { return s.lfo[1].active; }, 1},
        {"filter HP", 652, 56, 670, 56, [](const Synth& s) { return s.voices[0].filter.type; }, FILTER_HP},
        {"filter Active", 806, 20, 806, 24, [](const Synth& s) { return s.voices[0].filter.active; }, 1},
    };
    for (const PressCase& c : cases) {
        synthResetPatch(synth.get());
        in.nextFrame().mouseAt(c.x, c.y).press();
        frame();
        // Checked before the button is released, so a control that waited for the release would
        // fail here.
        EXPECT_EQ(c.read(*synth), c.expected) << c.name << ": the press";
        for (int i = 0; i < 5; ++i) {
            in.nextFrame().hold();
            frame();
        }
        // If a selector followed the held pointer instead of the press, this frame would move the
        // choice to the neighbour.
        in.nextFrame().mouseAt(c.x2, c.y2).hold();
        frame();
        in.nextFrame().release();
        frame();
        EXPECT_EQ(c.read(*synth), c.expected) << c.name << ": holding or moving the held button changed it";

        // A press that began elsewhere does nothing when the held button comes onto the lamp.
        synthResetPatch(synth.get());
        // Read after the reset, so it is the initial patch's value and not what the first gesture
        // left.
        const int before = c.read(*synth);
        // This spot is clear of every panel: the filter panel ends at x 820 and oscillator 1's at
        // y 700. The press therefore belongs to no control when the pointer later reaches the
        // lamp.
        in.nextFrame().mouseAt(1015, 705).press();
        frame();
        // A single held frame is enough to show a control that looks at the button being down and
        // not at the press, since it would change the field here.
        in.nextFrame().mouseAt(c.x, c.y).hold();
        frame();
        in.nextFrame().release();
        frame();
        EXPECT_EQ(c.read(*synth), before) << c.name << ": reached with the button already down";
    }
}

// Works from whatever value each switch starts with, so the same steps cover switches that begin
// on and switches that begin off. Both the field and the drawn tile are followed: tile 7 is the
// lit lamp and tile 6 the dark one.
TEST_F(PanelTest, ActiveLampClickedTwiceReturnsToItsFirstValueAndShowsIt)
{
    struct ActiveCase {
        const char* name;
        float bx, by;
        // Points into the live synthesizer and is read plainly, which is fine because no other
        // thread runs in this test.
        int* field;
    };
    Voice& t = synth->voices[0];
    const ActiveCase cases[] = {
        {"oscillator 0", 208, 12, &t.osc[0].active}, {"oscillator 1", 208, 362, &t.osc[1].active},
        {"LFO 0", 588, 12, &synth->lfo[0].active},    {"LFO 1", 588, 177, &synth->lfo[1].active},
        {"filter", 798, 12, &t.filter.active},
    };
    for (const ActiveCase& c : cases) {
        const int first = *c.field;
        // The painter holds only the last frame's calls, so one has to be drawn before the
        // starting tile can be looked up.
        frame();
        EXPECT_EQ(tileAt(c.bx, c.by).index, first ? 7 : 6) << c.name;
        click(c.bx + 8, c.by + 8);
        EXPECT_EQ(*c.field, first ? 0 : 1) << c.name;
        // click() runs two frames, the press and the release, and tileAt sees only the second,
        // which is drawn after the press has changed the field.
        EXPECT_EQ(tileAt(c.bx, c.by).index, first ? 6 : 7) << c.name << ": the next frame shows the change";
        click(c.bx + 8, c.by + 8);
        EXPECT_EQ(*c.field, first) << c.name;
    }
    // Switching the LFO or filter off and on leaves its settings alone.
    EXPECT_EQ(synth->lfo[0].waveform, WAVE_SINE);
    EXPECT_EQ(synth->lfo[0].rate, 1.0f);
    EXPECT_EQ(t.filter.cutoff, 8000.0f);
}

// The four source lamps of a row share one routing code: a click stores the lamp's code, a click
// on the lit lamp stores MOD_NONE, and a click on another lamp replaces the code. Each row has a
// field of its own, so the other rows must stay as they were.
TEST_F(PanelTest, SourceLampSelectsASourceAndASecondClickClearsIt)
{
    Oscillator& osc = synth->voices[0].osc[0];
    // Panel top plus the row's offset. This row is modRouting[1]; slots 0 and 2 belong to the
    // pulse-width and gain rows.
    const float row = 10 + 202;                          // the pitch row of oscillator 0
    const float lampX[4] = {152, 170, 188, 206};         // E0, E1, L0, L1
    // Gives one entry per lamp, 1 for lit, as drawn in the last frame, and checks each tile's tint
    // on the way. A lamp that was not drawn cannot pass for a dark one: tileAt then returns index
    // -1 with an all-zero colour, which fails the grey comparison.
    const auto lit = [&] {
        std::vector<int> out;
        for (float x : lampX) {
            const DrawnTile d = tileAt(x, row);
            const Color want = d.index == 7 ? Color{0, 228, 48, 255} : Color{130, 130, 130, 255};
            EXPECT_EQ(d.tint, want) << "tile " << d.index << " tinted " << d.tint;
            out.push_back(d.index == 7);
        }
        return out;
    };

    click(lampX[2] + 8, row + 8);
    EXPECT_EQ(osc.modRouting[1], MOD_L0);
    EXPECT_EQ(lit(), (std::vector<int>{0, 0, 1, 0}));
    click(lampX[2] + 8, row + 8);
    EXPECT_EQ(osc.modRouting[1], MOD_NONE);
    EXPECT_EQ(lit(), (std::vector<int>{0, 0, 0, 0}));
    click(lampX[1] + 8, row + 8);
    // E1 is still lit at this click, so L1 has to replace it without a clearing click in between.
    click(lampX[3] + 8, row + 8);
    EXPECT_EQ(osc.modRouting[1], MOD_L1) << "another lamp moves the choice";
    EXPECT_EQ(lit(), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(osc.modRouting[0], MOD_NONE);
    EXPECT_EQ(osc.modRouting[2], MOD_NONE);

    // The filter's two rows are independent of each other.
    Filter& f = synth->voices[0].filter;
    // The cutoff row gets two clicks with the resonance row's click between them. Cutoff must end
    // cleared and resonance set; if the rows shared a field or a click memory, the third click
    // would not give this result.
    click(778 + 8, 160 + 8);  // L0 of the cutoff row
    click(778 + 8, 216 + 8);  // L0 of the resonance row
    click(778 + 8, 160 + 8);
    EXPECT_EQ(f.modRouting, MOD_NONE);
    EXPECT_EQ(f.resModRouting, MOD_L0);

    // A routing outside the codes lights nothing until a lamp is picked.
    osc.modRouting[1] = 9;
    // The field was written directly, so a frame is needed before the lamps reflect it.
    frame();
    EXPECT_EQ(lit(), (std::vector<int>{0, 0, 0, 0}));
    click(lampX[0] + 8, row + 8);
    EXPECT_EQ(osc.modRouting[1], MOD_E0);
}

// Unlike the source lamps, these rows always have a choice, so a click on the lit lamp must leave
// the value alone instead of clearing it.
TEST_F(PanelTest, OctaveAndFilterTypeLampsPickOneValueAndReclickingKeepsIt)
{
    Oscillator& osc = synth->voices[0].osc[0];
    // These lamps stand 17 units apart, not 18 as in the source rows. The octave is the array
    // index minus 2, so index 3 gives +1 and index 0 gives -2.
    const float octaveX[5] = {140, 157, 174, 191, 208};  // -2 .. +2 on line 140
    click(octaveX[3] + 8, 148);
    EXPECT_EQ(osc.octave, 1);
    click(octaveX[3] + 8, 148);
    EXPECT_EQ(osc.octave, 1) << "clicking the lit octave lamp leaves the octave";
    click(octaveX[0] + 8, 148);
    EXPECT_EQ(osc.octave, -2);
    // Looks at all five tiles, since the value alone would not show two lamps lit at once.
    for (int j = 0; j < 5; ++j) EXPECT_EQ(tileAt(octaveX[j], 140).index, j == 0 ? 7 : 6) << "octave lamp " << j;
    EXPECT_EQ(synth->voices[0].osc[1].octave, 0);

    Filter& f = synth->voices[0].filter;
    const float typeX[3] = {626, 644, 662};  // LP, HP, BP on line 48
    click(typeX[2] + 8, 56);
    EXPECT_EQ(f.type, FILTER_BP);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tileAt(typeX[i], 48).index, i == 2 ? 7 : 6) << "type lamp " << i;
    click(typeX[2] + 8, 56);
    EXPECT_EQ(f.type, FILTER_BP);
    click(typeX[0] + 8, 56);
    EXPECT_EQ(f.type, FILTER_LP);
}

// Switches each lamp on and off again and checks after switching on that the other two fields are
// still 0. That check relies on every round leaving its own field at 0 for the next one.
TEST_F(PanelTest, VoiceLampsSwitchBandLimitingAndSyncOnAndOff)
{
    struct Case {
        float x, y;  // the lamp's corner
        int* field;
        const char* what;
    };
    const Case cases[] = {
        {436, 380, &synth->voices[0].osc[0].bandLimited, "oscillator 0 band-limited"},
        {454, 380, &synth->voices[0].osc[1].bandLimited, "oscillator 1 band-limited"},
        {526, 380, &synth->oscSync, "sync"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        click(c.x + 8, c.y + 8);
        EXPECT_EQ(*c.field, 1);
        EXPECT_EQ(tileAt(c.x, c.y).index, 7) << "lit";
        for (const Case& other : cases) {
            if (other.field != c.field) {
                EXPECT_EQ(*other.field, 0) << other.what;
            }
        }
        click(c.x + 8, c.y + 8);
        EXPECT_EQ(*c.field, 0);
        EXPECT_EQ(tileAt(c.x, c.y).index, 6) << "dark";
    }
}

// Builds the list of controls in the order the panels register them, then walks the registry
// beside it, comparing id, field, range and drawn position. The order of `expected` is therefore
// part of the test: a control added to a panel needs its row at the matching place here.
TEST_F(PanelTest, EveryKnobAndSliderRegistersItsIdFieldAndRangeAndStandsInItsPlace)
{
    enum Kind { KNOB, SLIDER };
    struct Control {
        Kind kind;
        int id;
        float* field;
        float min, max;
        float left, top;
    };
    Voice& t = synth->voices[0];
    // A 32-unit knob is centred in its column by adding half a column and taking off 16. The
    // middle one comes to 16 + 69.33 + 34.67 - 16 = 104, the plain number used below.
    const float third = 208.0f / 3;  // a column of an oscillator panel
    std::vector<Control> expected;
    for (int o = 0; o < 2; ++o) {
        Oscillator& osc = t.osc[o];
        // Ids carry the panel in the hundreds, so oscillator 1's pitch depth is 100 + 11 = 111.
        // Saved controller mappings name controls by these ids.
        const int base = 100 * o;
        const float top = 10 + 350.0f * o;
        expected.insert(expected.end(), {
            {KNOB, base + 0, &osc.dutyCycle, 0.05f, 0.95f, 16 + third / 2 - 16, top + 72},
            {KNOB, base + 1, &osc.detune, -100, 100, 104, top + 72},
            {KNOB, base + 2, &osc.gain, 0, 4, 16 + 2 * third + third / 2 - 16, top + 72},
            {KNOB, base + 10, &osc.modDepth[0], -1, 1, 78, top + 154},
            {KNOB, base + 11, &osc.modDepth[1], -1200, 1200, 78, top + 194},
            {KNOB, base + 12, &osc.modDepth[2], -4, 4, 78, top + 234},
        });
    }
    // The envelopes' ids are 50 apart and their panels 290 units, which gives tops of 10 and 300.
    for (int e = 0; e < 2; ++e) {
        Envelope& env = e == 0 ? t.ampEnv : t.modEnv;
        const int base = 200 + 50 * e;
        const float top = 10 + 290.0f * e;
        expected.insert(expected.end(), {
            {SLIDER, base + 0, &env.attack, 0.001f, 2, 258, top + 78},
            {SLIDER, base + 1, &env.decay, 0.001f, 2, 258, top + 108},
            {SLIDER, base + 2, &env.sustain, 0, 1, 258, top + 138},
            {SLIDER, base + 3, &env.release, 0.001f, 2, 258, top + 168},
        });
    }
    expected.push_back({KNOB, 500, &synth->lfo[0].rate, 0.01f, 20, 504, 82});
    expected.push_back({KNOB, 600, &synth->lfo[1].rate, 0.01f, 20, 504, 247});
    // The ring knob has id 303 but comes last, because the list follows registration order and not
    // id order.
    expected.insert(expected.end(), {
        {KNOB, 400, &t.filter.cutoff, 20, 20000, 657, 70},
        {KNOB, 401, &t.filter.resonance, 0, 0.99f, 751, 70},
        {KNOB, 402, &t.filter.modDepth, -20000, 20000, 682, 152},
        {KNOB, 403, &t.filter.resModDepth, -0.99f, 0.99f, 682, 208},
        {KNOB, 303, &synth->ringModulation, 0, 1, 504, 412},
    });

    frame();
    frame();  // the first frame's registrations hold
    // There are 27 controls: 12 for the oscillators, 8 for the envelopes, 2 for the LFOs and 5 for
    // filter and ring. A registry that grew with each frame would hold 54 after two. The loop
    // below also indexes `expected` by this count, so a mismatch has to stop the test.
    ASSERT_EQ(ui->controlCount, static_cast<int>(expected.size()));

    // Where each was drawn, in drawing order: knob faces turn about their
    // centre; a slider's track is 4 high, 6 below its top.
    std::vector<std::pair<float, float>> knobs, sliders;
    std::vector<float> sliderWidths;
    for (const PaintCall& c : painter.texturesFrom(tilesId)) {
        // A turning face is recorded by its centre, so 16 is taken off each coordinate to get the
        // corner the table lists.
        if (c.source.x == 72 && c.source.width == 16) knobs.emplace_back(c.rect.x - 16, c.rect.y - 16);
    }
    for (const PaintCall& c : painter.of(PaintCall::Kind::FillRect)) {
        if (c.rect.height == 4 && c.color == Color{80, 80, 80, 255}) {
            sliders.emplace_back(c.rect.x, c.rect.y - 6);
            sliderWidths.push_back(c.rect.width);
        }
    }
    // The registry mixes both kinds while the drawings were collected apart, so each kind keeps
    // its own position. The n-th registered knob is matched with the n-th face drawn.
    std::size_t knob = 0, slider = 0;
    for (int i = 0; i < ui->controlCount; ++i) {
        const ControlEntry& got = ui->controls[i];
        const Control& want = expected[i];
        SCOPED_TRACE("control id " + std::to_string(want.id));
        EXPECT_EQ(got.id, want.id);
        // Compares addresses, not values: the entry must point at the live field, since a
        // controller bound through it writes there.
        EXPECT_EQ(got.value, want.field);
        EXPECT_FLOAT_EQ(got.min, want.min);
        EXPECT_FLOAT_EQ(got.max, want.max);
        const auto& at = want.kind == KNOB ? knobs : sliders;
        std::size_t& n = want.kind == KNOB ? knob : slider;
        ASSERT_LT(n, at.size());
        EXPECT_FLOAT_EQ(at[n].first, want.left);
        EXPECT_FLOAT_EQ(at[n].second, want.top);
        if (want.kind == SLIDER) {
            EXPECT_EQ(sliderWidths[n], 156);
        }
        ++n;
    }
    // Both lists must be used up, otherwise something was drawn as a knob or slider without being
    // registered.
    EXPECT_EQ(knob, knobs.size());
    EXPECT_EQ(slider, sliders.size());
}

// Binds the same control in the two ways open to a mapping, first from a pending record that waits
// for the control to register, then straight from its registry entry. Each time the test follows a
// controller message to the field and on to the drawn knob.
TEST_F(PanelTest, ControllerMappedToId111MovesOscillator1PitchModulationDepth)
{
    // Packs the status byte lowest, then the controller number, then the value: controller 21 at
    // 127 becomes 0x7F15B0.
    const auto controlChange = [&](int cc, int value) {
        midiHandleMessage(midi.get(), 0xB0u | (static_cast<unsigned>(cc) << 8) | (static_cast<unsigned>(value) << 16));
    };
    const auto depthKnobTurn = [&] {  // rotation of oscillator 1's pitch depth knob face
        for (const PaintCall& c : painter.texturesFrom(tilesId)) {
            if (c.source.x == 72 && c.rect.x == 78 + 16 && c.rect.y == 554 + 16) return c.rotation;
        }
        // No expected rotation is near this, so a knob that was not found fails the comparison.
        return 999.0f;
    };
    Voice& t = synth->voices[0];

    // A mapping record read from the device's file before the first frame
    // waits for its control and is bound when the panel registers it.
    ui->pendingMappings[0] = CcMappingRecord{21, 111, -1200.0f, 1200.0f};
    ui->pendingCount = 1;
    // Registering the control takes the record off the waiting list, which the count of 0
    // confirms.
    frame();
    EXPECT_EQ(ui->pendingCount, 0);
    controlChange(21, 127);
    EXPECT_FLOAT_EQ(loadShared(t.osc[1].modDepth[1]), 1200.0f);
    controlChange(21, 0);
    EXPECT_FLOAT_EQ(loadShared(t.osc[1].modDepth[1]), -1200.0f);
    frame();
    // The face turns 270 degrees over the range, from -360 at the minimum to -90 at the maximum.
    // The last message was 0, so the field is at -1200 and the knob at the low end.
    EXPECT_FLOAT_EQ(depthKnobTurn(), -135.0f - 225.0f) << "the knob shows the controller's value";

    // Bound after the frame, by the control's registry entry for id 111.
    const ControlEntry* entry = nullptr;
    for (int i = 0; i < ui->controlCount; ++i) {
        if (ui->controls[i].id == 111) entry = &ui->controls[i];
    }
    ASSERT_NE(entry, nullptr);
    midiBindController(midi.get(), 30, entry->value, entry->min, entry->max, entry->id);
    // The depth still stands at -1200 from controller 21, so reaching 1200 shows that the new
    // binding works.
    controlChange(30, 127);
    EXPECT_FLOAT_EQ(loadShared(t.osc[1].modDepth[1]), 1200.0f);
    frame();
    EXPECT_FLOAT_EQ(depthKnobTurn(), 270.0f - 135.0f - 225.0f);

    // Nothing else moved.
    for (int o = 0; o < 2; ++o) {
        for (int k = 0; k < kModSlots; ++k) {
            // Leaves out the one slot that was moved on purpose.
            if (o == 1 && k == 1) continue;
            EXPECT_EQ(t.osc[o].modDepth[k], 0.0f) << "oscillator " << o << " slot " << k;
        }
    }
    EXPECT_EQ(t.osc[1].detune, 0.0f);
}

TEST_F(PanelTest, PanelsDrawTheirFramesTitlesAndSeparators)
{
    struct FrameCase {
        const char* title;
        float x, y, w, h;
        // Empty space aside, these are the only full-width lines a panel may have: the count is
        // compared as well as each height.
        std::vector<float> separators;  // heights below the top
    };
    const FrameCase cases[] = {
        {"Oscillator 0", 10, 10, 220, 340, {66, 124}},
        {"Oscillator 1", 10, 360, 220, 340, {66, 124}},
        {"Envelope 0 - Amp", 240, 10, 180, 280, {72, 198}},
        {"Envelope 1 - Mod", 240, 300, 180, 280, {72, 198}},
        {"LFO 0", 430, 10, 180, 155, {66}},
        {"LFO 1", 430, 175, 180, 155, {66}},
        {"Filter", 620, 10, 200, 300, {112}},
        {"Voice", 430, 340, 180, 130, {66}},
    };
    frame();
    const auto fills = painter.of(PaintCall::Kind::FillRect);
    const auto outlines = painter.of(PaintCall::Kind::OutlineRect);
    const auto lines = painter.of(PaintCall::Kind::Line);
    const auto hasRect = [](const std::vector<PaintCall>& calls, Rect r, Color color) {
        return std::any_of(calls.begin(), calls.end(), [&](const PaintCall& c) {
            return c.rect.x == r.x && c.rect.y == r.y && c.rect.width == r.width && c.rect.height == r.height &&
                   c.color == color;
        });
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_TRUE(hasRect(fills, {c.x, c.y, c.w, c.h}, Color{30, 30, 30, 255})) << "body";
        EXPECT_TRUE(hasRect(outlines, {c.x, c.y, c.w, c.h}, Color{80, 80, 80, 255})) << "border";
        EXPECT_TRUE(hasRect(fills, {c.x, c.y, c.w, 20}, Color{50, 50, 50, 255})) << "title bar";
        // The reading stops at the title's end even where "Active" shares the row: "Oscillator 0"
        // ends at 16 + 12 * 8 = 112 and the label starts at 156, more than the one cell textAt
        // will bridge.
        const TextAt title = textAt(c.x + 6, c.y + 6);
        EXPECT_EQ(title.text, c.title);
        EXPECT_EQ(title.colors, (std::vector<Color>{{245, 245, 245, 255}}));
        int separators = 0;
        for (const PaintCall& l : lines) {
            // A separator runs level from 6 units inside the left edge to 6 inside the right. The
            // height test is needed because stacked panels share the same x range: without it
            // oscillator 1's lines would be counted for oscillator 0 too.
            if (l.from.x == c.x + 6 && l.to.x == c.x + c.w - 6 && l.from.y == l.to.y &&
                l.from.y > c.y && l.from.y < c.y + c.h) {
                EXPECT_TRUE(std::find(c.separators.begin(), c.separators.end(), l.from.y - c.y) != c.separators.end())
                    << "a separator at " << l.from.y - c.y;
                EXPECT_EQ(l.color, (Color{80, 80, 80, 255}));
                ++separators;
            }
        }
        EXPECT_EQ(separators, static_cast<int>(c.separators.size()));
    }
}

TEST_F(PanelTest, PanelTextsStandWhereTheLayoutPutsThem)
{
    using Expected = std::tuple<std::string, float, float, Color>;
    const Color light{245, 245, 245, 255};
    const Color grey{130, 130, 130, 255};
    std::vector<Expected> expected = {
        // Oscillator 0.
        {"Oscillator 0", 16, 16, light}, {"Active", 156, 16, light}, {"Wave", 16, 36, grey},
        {"PWidth", 26, 116, light}, {"Tune", 104, 116, light}, {"Gain", 173, 116, light},
        {"Modulation", 16, 140, grey}, {"-2", 140, 144, light}, {"-1", 157, 144, light}, {"0", 178, 144, light},
        {"+1", 191, 144, light}, {"+2", 208, 144, light},
        {"PWidth", 22, 172, light}, {"Tune", 22, 212, light}, {"Gain", 22, 252, light},
        // Envelope 0.
        {"Envelope 0 - Amp", 246, 16, light}, {"A", 246, 88, light}, {"D", 246, 118, light},
        {"S", 246, 148, light}, {"R", 246, 178, light}, {"Stage:", 246, 214, grey}, {"IDLE", 302, 214, grey},
        // LFO 0.
        {"LFO 0", 436, 16, light}, {"Active", 536, 16, light}, {"Wave", 436, 36, grey}, {"Rate Hz", 492, 116, light},
        // Filter.
        {"Filter", 626, 16, light}, {"Active", 746, 16, light}, {"Type", 626, 36, grey},
        {"LP", 627, 52, light}, {"HP", 645, 52, light}, {"BP", 663, 52, light},
        {"Cutoff", 649, 104, light}, {"Res", 755, 104, light},
        {"Cutoff Mod", 626, 128, grey}, {"Res Mod", 626, 184, grey},
        // Voice.
        {"Voice", 436, 346, light}, {"Band-limit", 436, 366, grey}, {"O0", 437, 384, light}, {"O1", 455, 384, light},
        {"Sync 1", 526, 366, grey}, {"On", 527, 384, light}, {"Ring", 504, 446, light},
    };
    const char* sources[4] = {"E0", "E1", "L0", "L1"};
    for (int l = 0; l < 4; ++l) {
        // The source labels sit one unit right of and four below their lamps' corners, repeated
        // for oscillator 0's three rows and, on the next line, the filter's two.
        for (float row : {176.0f, 216.0f, 256.0f}) expected.emplace_back(sources[l], 153 + 18 * l, row, light);
        for (float row : {164.0f, 220.0f}) expected.emplace_back(sources[l], 743 + 18 * l, row, light);
    }

    frame();
    for (const auto& [text, x, y, color] : expected) {
        const TextAt got = textAt(x, y);
        // Only the beginning is compared, because textAt reads across a one-cell gap: "Stage:"
        // ends at x 294 and "IDLE" starts at 302, so the result is "Stage: IDLE".
        EXPECT_EQ(got.text.substr(0, text.size()), text) << "at " << x << ", " << y;
        // With no glyph found the colour list is empty and front() may not be called, so a blank
        // colour stands in and the comparison fails cleanly.
        EXPECT_EQ(got.colors.empty() ? Color{} : got.colors.front(), color) << text << " at " << x << ", " << y;
        // What follows the text must be nothing, a gap or a change of colour; otherwise the label
        // itself is longer than expected.
        EXPECT_TRUE(got.text.size() == text.size() || got.text[text.size()] == ' ' || got.colors.size() > 1)
            << "'" << got.text << "' runs on from " << text;
    }
    // Every glyph lies inside a panel's body.
    const Rect panels[] = {{10, 10, 220, 340},  {10, 360, 220, 340}, {240, 10, 180, 280}, {240, 300, 180, 280},
                           {430, 10, 180, 155}, {430, 175, 180, 155}, {620, 10, 200, 300}, {430, 340, 180, 130}};
    for (const PaintCall& c : painter.texturesFrom(fontId)) {
        const bool inside = std::any_of(std::begin(panels), std::end(panels), [&](const Rect& p) {
            // Glyphs are 8 by 8 and must keep one unit clear of the border. In oscillator 0's
            // panel, x may run from 11 to 221.
            return c.rect.x >= p.x + 1 && c.rect.x + 8 <= p.x + p.width - 1 && c.rect.y >= p.y + 1 &&
                   c.rect.y + 8 <= p.y + p.height - 1;
        });
        EXPECT_TRUE(inside) << "a glyph at " << c.rect.x << ", " << c.rect.y;
    }
}
