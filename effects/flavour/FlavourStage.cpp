/*
 * Colours, distorts and adds hiss to a stereo block in place. prepare fixes the sample rate,
 * kernels and loop form; update then turns the settings into block values and, when needed, new
 * filter coefficients; process goes through form_ to processVariant, which picks the loop for the
 * active switches. processFrames and processStretches take their draws in the same order, so both
 * leave the shared generator in the same state. The filters in channels_ carry their memory from
 * block to block until reset.
 */
#include "effects/flavour/FlavourStage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "effects/filters/BiquadCascade.h"
#include "effects/filters/BiquadDesign.h"
#include "effects/flavour/FlavourKernels.h"

namespace spoolcraft {

namespace {

// The divisor is twice the Q, so Phone's 2.8 means a Q of 1.4, a more resonant edge than Tape's
// 1.4 with a Q of 0.7.
struct ColourFilterDesign {
    float highpassHz;
    float lowpassHz;
    float lowpassDivisor;
};

// Indexed by mode; Neutral has no colour filters.
constexpr ColourFilterDesign kColourFilters[4] = {
    {0.0f, 0.0f, 1.0f},
    {350.0f, 4500.0f, 1.8f},
    {520.0f, 3000.0f, 2.8f},
    {50.0f, 7500.0f, 1.4f},
};

// A Q of about 0.707, the Butterworth value, which gives no peak at the corner.
constexpr float kHighpassDivisor = 1.4142f;

}  // namespace

void FlavourStage::prepare(float sampleRate, dsp::SimdPath path) {
    sampleRate_ = sampleRate;
    kernels_ = flavourKernelsFor(path);
    form_ = kernels_.stretches ? &FlavourStage::processVariant<true> : &FlavourStage::processVariant<false>;
    reset();
}

void FlavourStage::reset() {
    for (FlavourChannel& c : channels_) {
        c.highpass.reset();
        c.lowpass.reset();
    }
    // Forces the next update with a colour mode to design again, which prepare relies on because
    // the sample rate may have changed.
    modeCache_ = -1;
}

void FlavourStage::update(const ChainSettings& settings) {
    const int mode = std::clamp(settings.flavourMode, 0, 3);
    // Going from Radio to Neutral and back designs nothing, since the cache still says Radio.
    if (mode != 0 && mode != modeCache_) {
        modeCache_ = mode;
        ++designCount_;
        const ColourFilterDesign& d = kColourFilters[mode];
        const BiquadCoefficients hp = designHighpass(d.highpassHz, sampleRate_, kHighpassDivisor);
        const BiquadCoefficients lp = designLowpass(d.lowpassHz, sampleRate_, d.lowpassDivisor);
        // Replaces only the coefficients; the filters' memories run on through a mode change.
        for (FlavourChannel& c : channels_) {
            c.highpass.coefficients = hp;
            c.lowpass.coefficients = lp;
        }
    }

    FlavourBlockValues& v = values_;
    v.mode = mode;
    v.depth = settings.flavourDepthPercent / 100.0f;
    // 0 to 100 percent gives a drive of 1 to 5.
    v.drive = 1.0f + 0.04f * settings.flavourDrivePercent;
    // Offsets part of the level the drive adds. At 50 percent the drive is 3 and the divisor 2:
    // very quiet samples gain about 1.5 times, while a sample of 1 comes out at 0.375.
    v.makeupDivisor = 0.5f * v.drive + 0.5f;
    const float noiseAmount = settings.flavourNoisePercent / 100.0f;
    // Squared, so the lower half of the range is finer: 50 percent gives 0.0015, a quarter of the
    // full 0.006.
    v.hiss = noiseAmount * noiseAmount * 0.006f;
    // The other branch serves Radio and Phone, and also Neutral, where the colour step does not
    // run.
    if (mode == static_cast<int>(FlavourMode::Tape)) {
        v.preGain = 1.4f;
        v.saturationScale = 0.8f;
        v.outputScale = 1.0f;
        // The mix multiplies by depth once more, so the noise falls with its square: at depth 0.5
        // the factor is 0.0006 here and 0.0003 in the output.
        v.noise = v.depth * 0.0012f;
    } else {
        v.preGain = 1.8f;
        v.saturationScale = 0.7f;
        v.outputScale = 1.5f;
        v.noise = v.depth * 0.0025f;
    }
}

// The frame-by-frame form. It works on copies of both channels' filters, which must be written
// back at the end or the next block would start from old memories.
template <bool kColour, bool kDrive, bool kHiss>
void FlavourStage::processFrames(float* left, float* right, int numFrames, dsp::RandomGenerator& random) {
    const FlavourBlockValues v = values_;
    FlavourChannel l = channels_[0];
    FlavourChannel r = channels_[1];
    for (int i = 0; i < numFrames; ++i) {
        float x[2] = {left[i], right[i]};
        if constexpr (kColour) {
            FlavourChannel* channel[2] = {&l, &r};
            // Left finishes before right, which fixes the order of the two colour draws;
            // processStretches depends on the same order.
            for (int c = 0; c < 2; ++c) {
                const float y = channel[c]->lowpass.process(channel[c]->highpass.process(x[c]));
                const float t = v.preGain * y;
                const float wet =
                    (t / (1.0f + std::fabs(t))) * v.saturationScale * v.outputScale + v.noise * random.draw();
                x[c] = x[c] + v.depth * (wet - x[c]);
            }
        }
        if constexpr (kDrive) {
            for (float& s : x) {
                const float g = v.drive * s;
                s = (g / (1.0f + std::fabs(g))) / v.makeupDivisor;
            }
        }
        if constexpr (kHiss) {
            // Two statements, so that the left draw is certain to come first.
            x[0] = x[0] + random.draw() * v.hiss;
            x[1] = x[1] + random.draw() * v.hiss;
        }
        left[i] = x[0];
        right[i] = x[1];
    }
    channels_[0] = l;
    channels_[1] = r;
}

// The block form, which needs the kernels that prepare chose.
template <bool kColour, bool kDrive, bool kHiss>
void FlavourStage::processStretches(float* left, float* right, int numFrames, dsp::RandomGenerator& random) {
    // In stretches: the draws first, in the order the frame loop makes them (colour left,
    // colour right, hiss left, hiss right); the colour filters as a vector cascade; then
    // the saturation, mix, distortion and hiss over each channel at once, where the loop
    // vectorises. Every sample sees the operations of the frame loop in the same order.
    const FlavourBlockValues v = values_;
    // Bounds the stack buffers; a block of 300 frames runs as 128, 128 and 44.
    constexpr int kStretchFrames = 128;
    constexpr int kDrawsPerFrame = (kColour ? 2 : 0) + (kHiss ? 2 : 0);
    // With drive alone there are no draws, and the array still needs a size above zero.
    float draws[kStretchFrames * (kDrawsPerFrame > 0 ? kDrawsPerFrame : 1)];
    float filtered[2][kStretchFrames];
    // Points at the stage's own filters, so there is no copy to write back as in processFrames.
    const StereoBiquad sections[2] = {{&channels_[0].highpass, &channels_[1].highpass},
                                      {&channels_[0].lowpass, &channels_[1].lowpass}};
    for (int start = 0; start < numFrames; start += kStretchFrames) {
        const int n = std::min(kStretchFrames, numFrames - start);
        float* channel[2] = {left + start, right + start};
        if constexpr (kDrawsPerFrame > 0) {
            kernels_.drawMany(random, draws, n * kDrawsPerFrame);
        }
        if constexpr (kColour) {
            // The output goes to separate buffers because the mix still needs the unfiltered
            // samples in channel.
            runBiquadCascade(sections, 2, {nullptr, nullptr}, channel[0], channel[1], filtered[0], filtered[1], n);
        }
        kernels_.shape(channel[0], channel[1], filtered[0], filtered[1], draws, n, v, kColour, kDrive, kHiss);
    }
}

// Turns the block values into switches. Colour depends on the mode alone, so at depth 0 the
// filters still run and the colour draws are still taken.
template <bool kPairs>
void FlavourStage::processVariant(float* left, float* right, int numFrames, dsp::RandomGenerator& random) {
    const bool colour = values_.mode > 0;
    // At a drive of 1 the distortion is skipped, not run with neutral values: it would still turn
    // a sample of 1 into 0.5.
    const bool drive = values_.drive > 1.0f;
    const bool hiss = values_.hiss > 0.0f;
    auto run = [&]<bool kColour, bool kDrive, bool kHiss>() {
        if constexpr (kPairs) {
            processStretches<kColour, kDrive, kHiss>(left, right, numFrames, random);
        } else {
            processFrames<kColour, kDrive, kHiss>(left, right, numFrames, random);
        }
    };
    forFlavourVariant(colour, drive, hiss, run);
}

// form_ starts out on the frame loop, so the pointer is valid even before prepare.
void FlavourStage::process(float* left, float* right, int numFrames, dsp::RandomGenerator& random) {
    (this->*form_)(left, right, numFrames, random);
}

}  // namespace spoolcraft
