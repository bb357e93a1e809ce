// The random sound: every value within its panel range and within the spans
// that keep it musical, the master section left alone, one sound per seed.
#include "patch/random_sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "synth/params.h"
#include "synth/synth.h"

namespace {

std::vector<std::uint32_t> wordsOf(const Synth* s)
{
    // The vector is made as large as the sound can get, then cut to the count that was really
    // read. Without the cut, unused zeros would be part of each comparison.
    std::vector<std::uint32_t> w(kMaxSoundParams, 0);
    w.resize(static_cast<std::size_t>(soundParamsRead(s, w.data())));
    return w;
}

TEST(RandomSound, StaysWithinMusicalRangesAndLeavesTheMasterSectionAlone)
{
    auto synth = std::make_unique<Synth>();
    std::set<std::vector<std::uint32_t>> sounds;
    for (std::uint32_t seed = 1; seed <= 64; ++seed) {
        SCOPED_TRACE(seed);
        // Each round starts from the initial state, so a sound depends on its seed and not on the
        // one before.
        synthInit(synth.get(), 48000.0f);
        // Set after synthInit and before the random sound, so that finding it unchanged below says
        // something about patchRandomSound alone.
        synth->masterVolume = 0.55f;
        patchRandomSound(synth.get(), seed);
        sounds.insert(wordsOf(synth.get()));

        const Voice& v = synth->voices[0];
        // These bounds are narrower than the panel's and are checked on the first voice.
        EXPECT_EQ(v.osc[0].active, 1) << "oscillator 0 is silent";
        EXPECT_GE(v.osc[0].gain, 2.0f);
        EXPECT_NE(v.osc[0].waveform, 5) << "noise";
        EXPECT_LE(v.ampEnv.attack, 0.1f);
        EXPECT_LE(v.ampEnv.release, 0.5f);
        EXPECT_GE(v.ampEnv.sustain, 0.3f);
        EXPECT_GE(v.filter.cutoff, 400.0f);
        EXPECT_LE(v.filter.resonance, 0.75f);
        EXPECT_LE(std::abs(v.osc[0].detune), 10.0f);
        EXPECT_EQ(synth->masterVolume, 0.55f);

        int count = 0;
        const SoundParam* params = soundParams(&count);
        // Goes through the parameter table, so a parameter added there is checked against its own
        // range without a change here.
        for (int k = 0; k < count; ++k) {
            const SoundParam& p = params[k];
            const void* record = paramRecord(synth.get(), *p.group);
            // The field's type decides how the record is read; whole numbers are turned into
            // floats to share the two range checks.
            const float value = p.field->type == PARAM_FLOAT ? *paramFloat(record, *p.field)
                                                             : static_cast<float>(*paramInt(record, *p.field));
            EXPECT_GE(value, p.field->min) << p.key;
            EXPECT_LE(value, p.field->max) << p.key;
        }
    }
    // Up to 4 of the 64 sounds may coincide with others before this fails.
    EXPECT_GE(sounds.size(), 60u) << "the seeds give hardly different sounds";

    // The same seed, the same sound.
    auto again = std::make_unique<Synth>();
    synthInit(again.get(), 48000.0f);
    again->masterVolume = 0.55f;
    // Seed 64 is the last of the loop above, so synth still holds its sound. If the loop's end
    // changes, this number has to change with it.
    patchRandomSound(again.get(), 64);
    EXPECT_EQ(wordsOf(again.get()), wordsOf(synth.get()));
}

}  // namespace
