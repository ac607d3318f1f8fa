// The loop finder on synthetic recordings whose periods are known, the key names of
// recording files, and the manifest edit that keeps other models' sections.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "tools/common/ToolError.h"
#include "tools/tapes/KeyName.h"
#include "tools/tapes/LoopFinder.h"
#include "tools/tapes/ManifestEdit.h"
#include "tools/tapes/TapeMaking.h"

namespace spoolcraft::test {
namespace {

using namespace spoolcraft::tools;

constexpr double kRate = 44100.0;

struct Tone {
    double frequencyHz = 0.0;  // 0: noise
    double seconds = 3.0;
    double tremoloDepth = 0.0;  // slow amplitude wobble at 0.7 Hz
    double vibratoCents = 0.0;  // slow pitch wobble at 0.45 Hz
    double attackSeconds = 0.15;
    double decaySeconds = 0.3;  // fade at the end
};

// A few partials with a slow attack, slow wobble and a decay at the end.
std::vector<float> render(const Tone& tone) {
    const auto frames = static_cast<size_t>(tone.seconds * kRate);
    std::vector<float> out(frames);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double cents = tone.vibratoCents * std::sin(2.0 * std::numbers::pi * 0.45 * t);
        phase += tone.frequencyHz * std::exp2(cents / 1200.0) / kRate;
        double x = tone.frequencyHz > 0.0 ? 0.5 * std::sin(2.0 * std::numbers::pi * phase) +
                                                0.2 * std::sin(4.0 * std::numbers::pi * phase + 0.3) +
                                                0.1 * std::sin(6.0 * std::numbers::pi * phase + 1.1)
                                          : noise(random);
        x *= 1.0 + tone.tremoloDepth * std::sin(2.0 * std::numbers::pi * 0.7 * t);
        x *= std::min(1.0, t / tone.attackSeconds) * std::min(1.0, (tone.seconds - t) / tone.decaySeconds);
        out[i] = static_cast<float>(x);
    }
    return out;
}

struct FinderCase {
    const char* name;
    Tone tone;
    bool matched;
    double minimumCorrelation;
};

class LoopFinderCases : public ::testing::TestWithParam<FinderCase> {};

TEST_P(LoopFinderCases, ChoosesALoopTheLoaderKeepsInsideTheSustain) {
    const FinderCase& c = GetParam();
    const std::vector<float> samples = render(c.tone);
    const MadeTape tape = makeTape(samples);
    const LoopChoice& loop = tape.loop;
    ASSERT_TRUE(loop.found) << loop.note;
    EXPECT_EQ(loop.matched, c.matched);
    EXPECT_GE(loop.correlation, c.minimumCorrelation);
    const LoopVerdict verdict = judgeLoop(static_cast<int64_t>(tape.samples.size()), loop.points);
    EXPECT_TRUE(verdict.accepted) << verdict.reason;
    EXPECT_EQ(verdict.loopEnd, loop.points.loopEnd);
    // After the attack, before the decay.
    const int64_t earliest = loop.points.loopEnd - loop.points.loopLength - loop.points.crossfade;
    EXPECT_GE(earliest, static_cast<int64_t>(c.tone.attackSeconds * kRate));
    // The level has fallen by at most a quarter when the loop ends.
    EXPECT_LE(loop.points.loopEnd, static_cast<int64_t>((c.tone.seconds - 0.75 * c.tone.decaySeconds) * kRate));
    // Long: at least 40% of the tape. (The sustain is 85% of it, and a tremolo of 1.43 s is
    // matched in phase, so one of its cycles may be all that fits.)
    EXPECT_GE(loop.points.loopLength, static_cast<int32_t>(samples.size() * 2 / 5));
    // The seam adds no step beyond the tape's own.
    EXPECT_LT(tape.seam, 1.3);
    if (c.matched && c.tone.vibratoCents == 0.0) {
        // Period-aligned: a whole number of periods, within a sample.
        const double periods = loop.points.loopLength * c.tone.frequencyHz / kRate;
        EXPECT_NEAR(periods, std::round(periods), c.tone.frequencyHz / kRate * 1.01) << loop.points.loopLength;
    }
}

INSTANTIATE_TEST_SUITE_P(Material, LoopFinderCases,
                         ::testing::Values(FinderCase{"SteadyLowTone", {98.0}, true, 0.99},
                                           FinderCase{"SteadyHighTone", {698.456}, true, 0.99},
                                           FinderCase{"PeriodOfExactly100Samples", {441.0}, true, 0.99},
                                           FinderCase{"AmplitudeWobble", {261.626, 3.0, 0.15}, true, 0.95},
                                           FinderCase{"PitchWobble", {220.0, 3.0, 0.0, 12.0}, true, 0.8},
                                           FinderCase{"BothWobbles", {329.628, 4.0, 0.1, 8.0}, true, 0.8},
                                           FinderCase{"NoiseLike", {0.0}, false, -1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoopFinder, NoiseGetsTheLongCrossfade) {
    const LoopChoice loop = findLoop(render({0.0}));
    ASSERT_TRUE(loop.found);
    EXPECT_EQ(loop.points.crossfade, LoopSearch{}.noiseCrossfadeSamples);
    EXPECT_LT(std::fabs(loop.correlation), 0.2);
}

TEST(LoopFinder, TooShortRecordingsGetNoLoopAndSaySo) {
    for (double seconds : {0.002, 0.05, 0.12}) {
        const std::vector<float> samples = render({220.0, seconds, 0.0, 0.0, seconds / 4, seconds / 4});
        const MadeTape tape = makeTape(samples);
        EXPECT_FALSE(tape.loop.found) << seconds;
        EXPECT_FALSE(tape.loop.note.empty());
        EXPECT_EQ(tape.samples.size(), samples.size());  // kept whole: it plays once
        EXPECT_EQ(noteLineFor(60, tape), "note 60 " + std::to_string(samples.size() - 4) + " 0 0 1.0\n");
    }
}

TEST(LoopFinder, MatchedCrossfadeKeepsTheLevel) {
    // The written tape read through the instrument's equal-power crossfade at unit speed:
    // the reads of a steady tone add up to the level before the crossfade.
    const MadeTape tape = makeTape(render({441.0, 3.0, 0.0, 0.0, 0.15, 0.02}));
    ASSERT_TRUE(tape.crossfadeShaped);
    const LoopPoints& p = tape.loop.points;
    const auto rmsOf = [&](int64_t from, int64_t count, bool mixed) {
        double sum = 0.0;
        for (int64_t i = from; i < from + count; ++i) {
            double y = tape.samples[static_cast<size_t>(i)];
            if (mixed) {
                const double t =
                    static_cast<double>(i - (p.loopEnd - p.crossfade)) / p.crossfade * std::numbers::pi / 2;
                y = std::cos(t) * y + std::sin(t) * tape.samples[static_cast<size_t>(i - p.loopLength)];
            }
            sum += y * y;
        }
        return std::sqrt(sum / static_cast<double>(count));
    };
    const double before = rmsOf(p.loopEnd - p.crossfade - 2000, 2000, false);
    for (int64_t at = p.loopEnd - p.crossfade; at + 400 <= p.loopEnd; at += 400) {
        EXPECT_NEAR(20.0 * std::log10(rmsOf(at, 400, true) / before), 0.0, 0.1) << at;
    }
}

TEST(LoopFinder, SeamMeasureShowsAJump) {
    // A loop without crossfade between two unrelated points of a tone jumps.
    std::vector<int16_t> tape(50000);
    for (size_t i = 0; i < tape.size(); ++i) tape[i] = static_cast<int16_t>(10000 * std::sin(i * 0.01));
    EXPECT_GT(seamMeasure(tape, {40000, 20157, 1}), 20.0);
    // Three whole periods of 628.3 samples: no jump, but the equal-power crossfade of two
    // equal reads swells by the square root of 2 halfway, and the steps with it.
    EXPECT_NEAR(seamMeasure(tape, {40000, 6283 * 3, 2000}), std::sqrt(2.0), 0.01);
}

struct KeyNameCase {
    const char* fileName;
    int key;  // -1: none
};

TEST(KeyName, FromTheFileName) {
    const KeyNameCase cases[] = {
        {"60.wav", 60},          {"C4.wav", 60},  {"cello_C#3.flac", 49}, {"Db3.aiff", 49},
        {"a4.wav", 69},          {"Bb2.wav", 46}, {"B#3.wav", 60},        {"cello-60.wav", 60},
        {"take 2 - G5.wav", 79}, {"c-1.wav", 0},  {"G9.wav", 127},        {"/some/folder/77.flac", 77},
        {"violin.wav", -1},      {"128.wav", -1}, {"H4.wav", -1},         {"C44.wav", -1},
        {"notes.txt", -1},
    };
    for (const KeyNameCase& c : cases) {
        const std::optional<int> key = keyFromFileName(c.fileName);
        EXPECT_EQ(key.value_or(-1), c.key) << c.fileName;
    }
}

TEST(ManifestEdit, ReplacesOnlyTheModelsSection) {
    const std::string manifest = "# my set\ntape choir\nnote 60 1 2 3 1.0\n\ntape cello\r\nnote 43 9 9 9 1.0\n# end\n";
    const std::string section = "tape cello\nnote 60 5000 3000 100 1.0\n";
    EXPECT_EQ(withModelSection(manifest, "cello", section), "# my set\ntape choir\nnote 60 1 2 3 1.0\n\n" + section);
    EXPECT_EQ(withModelSection(manifest, "choir", "tape choir\n"),
              "# my set\ntape choir\ntape cello\r\nnote 43 9 9 9 1.0\n# end\n");
    EXPECT_EQ(withModelSection("tape choir", "flute", "tape flute\n"), "tape choir\ntape flute\n");
    EXPECT_EQ(withModelSection("", "flute", "tape flute\n"), "tape flute\n");
    EXPECT_THROW(withModelSection("# see tape flute below\ntape flute\n", "flute", "tape flute\n"), ToolError);
    // A comment above the next header stays there; the section's own comment goes with it.
    EXPECT_EQ(withModelSection("tape choir\n# old\nnote 60 1 2 3 1.0\n\n# the cello, 2019\n\ntape cello\n", "choir",
                               "tape choir\n# new\n"),
              "tape choir\n# new\n# the cello, 2019\n\ntape cello\n");
}

}  // namespace
}  // namespace spoolcraft::test
