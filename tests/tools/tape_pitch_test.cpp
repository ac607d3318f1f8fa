// The content tools' pitch and level measures on generated tones of known pitch, and the
// comments they write into tapes.txt, read back with the tapes library's own parser.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tapes/TapeManifest.h"
#include "tools/tapes/ManifestEdit.h"
#include "tools/tapes/TapeAnalysis.h"

namespace spoolcraft::test {
namespace {

using namespace spoolcraft::tools;

constexpr double kRate = 44100.0;

struct Tone {
    // Also becomes the test's name through the generator below, so in that list it may hold only
    // letters, digits and underscores.
    const char* name;
    double hz;
    int harmonics;      // 1: a sine; more: 1/h amplitudes
    double noiseLevel;  // white noise beside a tone of peak about 0.5
    double seconds;
    double toleranceCents = 1.0;  // the lag's parabola resolves less of a short period
};

// Sums the harmonics and adds noise from a generator with a fixed seed, so every run measures the
// same samples. Zero harmonics give noise alone. The length is cut to whole samples: 0.0005 s at
// 44100 Hz makes 22.
std::vector<float> render(const Tone& tone, double rate = kRate) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<float> samples(static_cast<size_t>(tone.seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i) {
        double x = 0.0;
        // Harmonics at or above half the sample rate are left out, as they would fold back to
        // other frequencies and blur the known pitch.
        for (int h = 1; h <= tone.harmonics && h * tone.hz < rate / 2.0; ++h) {
            // Each harmonic starts h radians into its cycle, so they don't all cross zero together
            // at the first sample.
            x += std::sin(2.0 * M_PI * h * tone.hz * static_cast<double>(i) / rate + h) / h;
        }
        samples[i] = static_cast<float>(0.3 * x + tone.noiseLevel * noise(random));
    }
    return samples;
}

class KnownPitches : public ::testing::TestWithParam<Tone> {};

TEST_P(KnownPitches, AreMeasuredWithinACent) {
    const Tone& tone = GetParam();
    const PitchReading reading = measureFundamental(render(tone), kRate);
    ASSERT_TRUE(reading.found) << reading.clarity;
    // The error in cents is 1200 * log2 of the ratio; at 440 Hz one cent is about 0.25 Hz, so a
    // reading of 440.25 still passes.
    EXPECT_NEAR(1200.0 * std::log2(reading.hz / tone.hz), 0.0, tone.toleranceCents) << reading.hz;
    EXPECT_GT(reading.clarity, 0.8);
}

// The cases span the tape keys, 43 (97.9989 Hz) to 77 (698.4565 Hz), and go beyond them at both
// ends. The factor 1.029302 is 50 cents, halfway between two keys. At 3520 Hz a period is only
// about 12.5 samples long, hence the 3 cents allowed there.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownPitches,
    ::testing::Values(Tone{"LowestTapeKeySine", 97.9989, 1, 0.0, 1.0}, Tone{"A4Sine", 440.0, 1, 0.0, 1.0},
                      Tone{"HighestTapeKeyRich", 698.4565, 12, 0.0, 1.0}, Tone{"LowRichTone", 41.2034, 20, 0.0, 1.5},
                      Tone{"QuarterToneSharp", 440.0 * 1.029302, 6, 0.0, 1.0},
                      Tone{"RichWithNoise", 261.6256, 8, 0.02, 1.0}, Tone{"HighSine", 3520.0, 1, 0.0, 0.5, 3.0},
                      Tone{"ShortTake", 440.0, 4, 0.0, 0.05}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PitchMeasure, FindsNoneInNoiseSilenceOrTooLittle) {
    EXPECT_FALSE(measureFundamental(render({"noise", 440.0, 0, 0.5, 1.0}), kRate).found);
    EXPECT_FALSE(measureFundamental(std::vector<float>(44100, 0.0f), kRate).found);
    // 22 samples are less than a quarter of the 100-sample period of 440 Hz, so there is no
    // repetition to find.
    EXPECT_FALSE(measureFundamental(render({"short", 440.0, 1, 0.0, 0.0005}), kRate).found);
    EXPECT_FALSE(measureFundamental({}, kRate).found);
}

TEST(PitchMeasure, KeysAndCents) {
    EXPECT_EQ(nearestKeyOf(440.0), 69);
    // The border between keys lies at 50 cents: 49 above key 60 still belongs to it, 51 belongs to
    // 61.
    EXPECT_EQ(nearestKeyOf(261.6256 * std::exp2(49.0 / 1200.0)), 60);
    EXPECT_EQ(nearestKeyOf(261.6256 * std::exp2(51.0 / 1200.0)), 61);
    // 466.1638 Hz is key 70, but the distance is measured from the key given, not from the nearest
    // one.
    EXPECT_NEAR(centsFromKey(466.1638, 69), 100.0, 1e-3);
    EXPECT_EQ(noteNameOf(60), "C4");
    EXPECT_EQ(noteNameOf(54), "F#3");
    EXPECT_EQ(noteNameOf(0), "C-1");
    EXPECT_EQ(centsText(3.04), "+3.0 cents");
    EXPECT_EQ(centsText(-48.0), "-48.0 cents");
}

TEST(LevelMeasure, SilenceLeadInAndItsTrim) {
    std::vector<float> take(static_cast<size_t>(3.0 * kRate), 0.0f);
    const std::vector<float> sound = render({"tone", 220.0, 3, 0.0, 1.0});
    // The tone fills the last of the three seconds exactly, frames 88200 to 132299, so the onset
    // is known to be at 2 s.
    std::copy(sound.begin(), sound.end(), take.begin() + static_cast<long>(2.0 * kRate));
    const LevelFacts level = levelOf(take);
    EXPECT_FALSE(level.silent());
    EXPECT_NEAR(static_cast<double>(level.onsetFrame) / kRate, 2.0, 0.001);
    EXPECT_TRUE(levelOf(std::vector<float>(100, 0.0f)).silent());
    // The bound lies between the two levels tried: 0.0009 is about -60.9 dBFS and 0.0011 about
    // -59.2.
    EXPECT_TRUE(levelOf(std::vector<float>(100, 0.0009f)).nearSilent());  // -61 dBFS
    EXPECT_FALSE(levelOf(std::vector<float>(100, 0.0011f)).nearSilent());

    // Shortens the take in place and returns the number of frames removed, so the level facts read
    // above no longer describe it and are measured again.
    const int64_t removed = trimLeadIn(take, kRate);
    EXPECT_NEAR(static_cast<double>(removed) / kRate, 2.0 - kKeptLeadInSeconds, 0.001);
    EXPECT_NEAR(static_cast<double>(levelOf(take).onsetFrame) / kRate, kKeptLeadInSeconds, 0.001);
    EXPECT_EQ(take[0], 0.0f);               // faded in from nothing
    EXPECT_EQ(trimLeadIn(take, kRate), 0);  // a short lead-in stays as edited
}

// The comment a tool writes below a header, with the name of the folder it came from: the
// parser must find every header where it is, and no line of the comment's making.
TEST(ManifestComments, ReadBackAsComments) {
    // The names put a header in the middle, at the end, after a line break, with a tab, inside
    // longer words and beside a control character.
    for (const char* name : {"old tape violins", "tape choir", "x\ntape flute\nnote 60 1 1 1 1.0", "tape\ttape cello",
                             "tapetape cellotape ", "\x1b[2J", "plain"}) {
        SCOPED_TRACE(name);
        const std::string comment = manifestCommentText(std::string("imported from ") + name);
        EXPECT_EQ(comment.find('\n'), std::string::npos);
        EXPECT_EQ(comment.find('\x1b'), std::string::npos);
        const std::string manifest =
            "tape choir\n# " + comment + "\nnote 60 100 0 0 1.0\ntape cello\ntape flute\ntape violins\n";
        for (const char* model : {"choir", "cello", "flute", "violins"}) {
            const ManifestSection section = findSection(manifest, model);
            ASSERT_TRUE(section.found) << model;
            // A true header starts the text or follows a line break. The choir's is at position 0
            // and has no character before it, so its own first letter is checked instead.
            EXPECT_EQ(manifest[section.headerAt - (section.headerAt == 0 ? 0 : 1)], section.headerAt == 0 ? 't' : '\n')
                << model << " taken from the comment";
        }
        // The name that carries its own "note 60" line would make this two if its line break
        // survived.
        ASSERT_EQ(sectionNoteLines(manifest, findSection(manifest, "choir")).size(), 1u);
    }
    // Escaping the space is enough to break up "tape cello", so a search for that header passes
    // the comment by while a reader can still make out the name.
    EXPECT_EQ(manifestCommentText("sampled from tape cello"), "sampled from tape\\x20cello");
    EXPECT_EQ(manifestCommentText("a\tb"), "a\\x09b");
}

}  // namespace
}  // namespace spoolcraft::test
