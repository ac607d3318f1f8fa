#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ClosedForm.h"
#include "effects/flavour/FlavourStage.h"

namespace spoolcraft::test {
namespace {

using test::Form;

ChainSettings flavour(int mode, float depth, float drive, float noise) {
    ChainSettings s;
    s.flavourMode = mode;
    s.flavourDepthPercent = depth;
    s.flavourDrivePercent = drive;
    s.flavourNoisePercent = noise;
    return s;
}

TEST(FlavourStage, NeutralWithoutDriveOrNoiseLeavesTheSignalAndTheGeneratorAlone) {
    FlavourStage stage;
    stage.prepare(44100.0f, dsp::SimdPath::Plain);
    stage.update(flavour(0.0f, 100.0f, 0.0f, 0.0f));
    std::vector<float> left = test::noise(256, 0.9f, 1);
    std::vector<float> right = test::noise(256, 0.9f, 2);
    const std::vector<float> inLeft = left;
    const std::vector<float> inRight = right;
    dsp::RandomGenerator random;
    stage.process(left.data(), right.data(), 256, random);
    EXPECT_EQ(left, inLeft);
    EXPECT_EQ(right, inRight);
    EXPECT_EQ(random.state, dsp::RandomGenerator::kSeed);
}

TEST(FlavourStage, ColourAtZeroDepthPassesTheSignalAndDrawsTwicePerFrame) {
    for (float mode : {1.0f, 2.0f, 3.0f}) {
        FlavourStage stage;
        stage.prepare(48000.0f, dsp::SimdPath::Plain);
        stage.update(flavour(mode, 0.0f, 0.0f, 0.0f));
        std::vector<float> left = test::noise(100, 0.5f, 3);
        std::vector<float> right = test::noise(100, 0.5f, 4);
        const std::vector<float> inLeft = left;
        const std::vector<float> inRight = right;
        dsp::RandomGenerator random;
        stage.process(left.data(), right.data(), 100, random);
        EXPECT_EQ(left, inLeft);
        EXPECT_EQ(right, inRight);
        test::ReferenceRandom reference;
        for (int i = 0; i < 200; ++i) {
            reference.draw();
        }
        EXPECT_EQ(random.state, reference.state);
    }
}

// Silence through the colour filters stays exactly 0, so the output is the noise terms
// alone and shows which draw goes where: colour left, colour right, hiss left, hiss right.
TEST(FlavourStage, DrawOrderIsColourLeftRightThenHissLeftRight) {
    FlavourStage stage;
    stage.prepare(44100.0f, dsp::SimdPath::Plain);
    stage.update(flavour(1.0f, 100.0f, 0.0f, 100.0f));
    std::vector<float> left(64, 0.0f);
    std::vector<float> right(64, 0.0f);
    dsp::RandomGenerator random;
    stage.process(left.data(), right.data(), 64, random);
    test::ReferenceRandom reference;
    const float colourNoise = 0.0025f;  // Radio at full depth
    const float hiss = 0.006f;          // flavnz 100 %
    for (int i = 0; i < 64; ++i) {
        const float r1 = reference.draw();
        const float r2 = reference.draw();
        const float r3 = reference.draw();
        const float r4 = reference.draw();
        EXPECT_NEAR(left[i], colourNoise * r1 + hiss * r3, 1e-9f);
        EXPECT_NEAR(right[i], colourNoise * r2 + hiss * r4, 1e-9f);
    }
}

TEST(FlavourStage, HissIsUniformNoiseOfItsAmplitudeIndependentPerChannel) {
    FlavourStage stage;
    stage.prepare(44100.0f, dsp::SimdPath::Plain);
    stage.update(flavour(0.0f, 50.0f, 0.0f, 100.0f));
    std::vector<float> left(1000, 0.25f);
    std::vector<float> right(1000, 0.25f);
    dsp::RandomGenerator random;
    stage.process(left.data(), right.data(), 1000, random);
    test::ReferenceRandom reference;
    int differing = 0;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_NEAR(left[i] - 0.25f, 0.006f * reference.draw(), 1e-7f);
        EXPECT_NEAR(right[i] - 0.25f, 0.006f * reference.draw(), 1e-7f);
        EXPECT_LE(std::fabs(left[i] - 0.25f), 0.006f + 1e-7f);
        differing += left[i] != right[i];
    }
    EXPECT_GT(differing, 990);
}

TEST(FlavourStage, DistortionSquashesPeaksAndKeepsSmallSignals) {
    struct DriveCase {
        float drive;
        float input;
        float expected;
    };
    const DriveCase cases[] = {
        {100.0f, 1.0f, (5.0f / 6.0f) / 3.0f},   {100.0f, 0.1f, (0.5f / 1.5f) / 3.0f},
        {100.0f, -1.0f, -(5.0f / 6.0f) / 3.0f}, {50.0f, 1.0f, (3.0f / 4.0f) / 2.0f},
        {25.0f, 0.5f, (1.0f / 2.0f) / 1.5f},    {0.0f, 0.7f, 0.7f},
    };
    for (const DriveCase& c : cases) {
        FlavourStage stage;
        stage.prepare(44100.0f, dsp::SimdPath::Plain);
        stage.update(flavour(0.0f, 50.0f, c.drive, 0.0f));
        float left = c.input;
        float right = -c.input;
        dsp::RandomGenerator random;
        stage.process(&left, &right, 1, random);
        EXPECT_NEAR(left, c.expected, 1e-6f) << c.drive << " " << c.input;
        EXPECT_NEAR(right, -c.expected, 1e-6f);
        EXPECT_EQ(random.state, dsp::RandomGenerator::kSeed);
    }
}

// A 1 kHz sine through a colour: the filtered sine is predicted from the filters' textbook
// response, then saturated and blended as the characters prescribe, noise included.
TEST(FlavourStage, ColoursSaturateTheFilteredSignalWithTheirCharacter) {
    struct ColourCase {
        float mode;
        double highpassHz, lowpassHz, lowpassDivisor;
        float preGain, saturation, output, noisePerDepth;
        float depth;
    };
    const ColourCase cases[] = {
        {1.0f, 350.0, 4500.0, 1.8, 1.8f, 0.7f, 1.5f, 0.0025f, 100.0f},
        {2.0f, 520.0, 3000.0, 2.8, 1.8f, 0.7f, 1.5f, 0.0025f, 50.0f},
        {3.0f, 50.0, 7500.0, 1.4, 1.4f, 0.8f, 1.0f, 0.0012f, 100.0f},
    };
    const double fs = 44100.0;
    const double f = 1000.0;
    const double w = 2.0 * test::kPi * f / fs;
    for (const ColourCase& c : cases) {
        FlavourStage stage;
        stage.prepare(static_cast<float>(fs), dsp::SimdPath::Plain);
        stage.update(flavour(c.mode, c.depth, 0.0f, 0.0f));
        const std::complex<double> h =
            test::response(test::cookbook(Form::Highpass, c.highpassHz, fs, 1.4142, 0.0), f, fs) *
            test::response(test::cookbook(Form::Lowpass, c.lowpassHz, fs, c.lowpassDivisor, 0.0), f, fs);
        dsp::RandomGenerator random;
        test::ReferenceRandom reference;
        const float depth = c.depth / 100.0f;
        double worst = 0.0;
        for (int n = 0; n < 20000; ++n) {
            const float x = static_cast<float>(0.5 * std::sin(w * n));
            float left = x;
            float right = x;
            stage.process(&left, &right, 1, random);
            const float r1 = reference.draw();
            reference.draw();
            if (n < 10000) {
                continue;
            }
            const double y = 0.5 * std::abs(h) * std::sin(w * n + std::arg(h));
            const double t = c.preGain * y;
            const double wet = t / (1.0 + std::fabs(t)) * c.saturation * c.output + depth * c.noisePerDepth * r1;
            worst = std::max(worst, std::fabs(left - (x + depth * (wet - x))));
        }
        EXPECT_LT(worst, 2e-4) << "mode " << c.mode;
        EXPECT_EQ(random.state, reference.state);
    }
}

TEST(FlavourStage, NeutralKeepsTheLastColourDesignAndItsStates) {
    FlavourStage stage;
    stage.prepare(44100.0f, dsp::SimdPath::Plain);
    stage.update(flavour(1.0f, 100.0f, 0.0f, 0.0f));
    EXPECT_EQ(stage.designCount(), 1);
    std::vector<float> left = test::noise(64, 0.5f, 5);
    std::vector<float> right = test::noise(64, 0.5f, 6);
    dsp::RandomGenerator random;
    stage.process(left.data(), right.data(), 64, random);
    const float z1 = stage.channel(0).highpass.z1;
    const float z2 = stage.channel(1).lowpass.z2;

    stage.update(flavour(0.0f, 100.0f, 0.0f, 0.0f));
    stage.process(left.data(), right.data(), 64, random);
    EXPECT_EQ(stage.channel(0).highpass.z1, z1);
    EXPECT_EQ(stage.channel(1).lowpass.z2, z2);

    stage.update(flavour(1.0f, 100.0f, 0.0f, 0.0f));
    EXPECT_EQ(stage.designCount(), 1);
    stage.update(flavour(2.0f, 100.0f, 0.0f, 0.0f));
    EXPECT_EQ(stage.designCount(), 2);
    stage.reset();
    stage.update(flavour(2.0f, 100.0f, 0.0f, 0.0f));
    EXPECT_EQ(stage.designCount(), 3);
    EXPECT_EQ(stage.channel(0).highpass.z1, 0.0f);
}

}  // namespace
}  // namespace spoolcraft::test
