/*
 * Applies up to three colouring steps to a stereo block in place: filtered saturation with noise
 * blended in by depth, a drive saturator, and added hiss. update turns the settings into per-block
 * values and designs new filters when a coloured mode differs from the cached one, so it has to
 * run before process. process then picks the scalar or the two-lane loop from the SIMD path, and a
 * switch picks the compile-time variant holding just the active steps. Filter histories live in
 * channels_, are worked on as local copies and are stored back after the block.
 */
#include "effects/FlavourStage.h"

#include <algorithm>
#include <cmath>

#include "effects/BiquadDesign.h"

namespace spoolcraft {

namespace {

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

constexpr float kHighpassDivisor = 1.4142f;

}  // namespace

void FlavourStage::prepare(float sampleRate, dsp::SimdPath path) {
    sampleRate_ = sampleRate;
    simdPath_ = path;
    reset();
}

// Clears the filter histories but leaves their coefficients. The cache value -1 matches no clamped
// mode, so the next update with a coloured mode designs the filters again, at the rate prepare has
// just set.
void FlavourStage::reset() {
    for (FlavourChannel& c : channels_) {
        c.highpass.reset();
        c.lowpass.reset();
    }
    modeCache_ = -1;
}

void FlavourStage::update(const ChainSettings& settings) {
    // Keeps the table index in range: a setting of 7 acts as mode 3, a negative one as Neutral.
    const int mode = std::clamp(settings.flavourMode, 0, 3);
    // Neutral skips the design and leaves the cache alone, so going from mode 2 to 0 and back to 2
    // reuses the coefficients already held. A new design replaces coefficients only; the filter
    // histories run on through the change.
    if (mode != 0 && mode != modeCache_) {
        modeCache_ = mode;
        ++designCount_;
        const ColourFilterDesign& d = kColourFilters[mode];
        const BiquadCoefficients hp = designHighpass(d.highpassHz, sampleRate_, kHighpassDivisor);
        const BiquadCoefficients lp = designLowpass(d.lowpassHz, sampleRate_, d.lowpassDivisor);
        for (FlavourChannel& c : channels_) {
            c.highpass.coefficients = hp;
            c.lowpass.coefficients = lp;
        }
    }

    FlavourBlockValues& v = values_;
    v.mode = mode;
    v.depth = settings.flavourDepthPercent / 100.0f;
    // 0 percent gives a drive of 1 and 100 percent gives 5, for which the makeup divisor below is
    // 3.
    v.drive = 1.0f + 0.04f * settings.flavourDrivePercent;
    v.makeupDivisor = 0.5f * v.drive + 0.5f;
    const float noiseAmount = settings.flavourNoisePercent / 100.0f;
    // Squaring gives finer control at the low end: 50 percent yields 0.0015, a quarter of the
    // 0.006 at 100 percent.
    v.hiss = noiseAmount * noiseAmount * 0.006f;
    if (mode == static_cast<int>(FlavourMode::Tape)) {
        v.preGain = 1.4f;
        v.saturationScale = 0.8f;
        v.outputScale = 1.0f;
        // The noise is scaled by depth here and again when the wet signal is blended in, so it
        // grows with the square of the depth. At depth 0.5 this is 0.0006, of which 0.0003 reaches
        // the output.
        v.noise = v.depth * 0.0012f;
    } else {
        // Neutral takes these values too, but nothing reads them because its variants leave out
        // the colour step.
        v.preGain = 1.8f;
        v.saturationScale = 0.7f;
        v.outputScale = 1.5f;
        v.noise = v.depth * 0.0025f;
    }
}

// The scalar loop. The template flags remove inactive steps at compile time, and with them their
// random draws.
template <bool kColour, bool kDrive, bool kHiss>
void FlavourStage::processFrames(float* left, float* right, int numFrames, dsp::RandomGenerator& random) {
    const FlavourBlockValues v = values_;
    FlavourChannel l = channels_[0];
    FlavourChannel r = channels_[1];
    for (int i = 0; i < numFrames; ++i) {
        float x[2] = {left[i], right[i]};
        if constexpr (kColour) {
            FlavourChannel* channel[2] = {&l, &r};
            for (int c = 0; c < 2; ++c) {
                const float y = channel[c]->lowpass.process(channel[c]->highpass.process(x[c]));
                // t / (1 + |t|) stays within -1 and 1, so the scales bound the wet signal before
                // noise: 0.8 for Tape, 0.7 * 1.5 = 1.05 otherwise. With a pre-gain of 1.8, y = 0.5
                // gives t = 0.9, then 0.474, then about 0.497.
                const float t = v.preGain * y;
                const float wet = (t / (1.0f + std::fabs(t))) * v.saturationScale * v.outputScale + v.noise * random.draw();
                x[c] = x[c] + v.depth * (wet - x[c]);
            }
        }
        if constexpr (kDrive) {
            for (float& s : x) {
                // At drive 5 an input of 1 becomes 5 / 6 and, divided by 3, about 0.28, while a
                // very quiet input is raised by about 5 / 3.
                const float g = v.drive * s;
                s = (g / (1.0f + std::fabs(g))) / v.makeupDivisor;
            }
        }
        if constexpr (kHiss) {
            x[0] = x[0] + random.draw() * v.hiss;
            x[1] = x[1] + random.draw() * v.hiss;
        }
        left[i] = x[0];
        right[i] = x[1];
    }
    channels_[0] = l;
    channels_[1] = r;
}

// The same steps with left in lane 0 and right in lane 1. The random draws have to keep the scalar
// loop's order, or the same generator state would give different noise on the two paths.
template <bool kColour, bool kDrive, bool kHiss>
void FlavourStage::processFramesPairs(float* left, float* right, int numFrames, dsp::RandomGenerator& random) {
    const FlavourBlockValues v = values_;
    BiquadPair highpass(channels_[0].highpass, channels_[1].highpass);
    BiquadPair lowpass(channels_[0].lowpass, channels_[1].lowpass);
    for (int i = 0; i < numFrames; ++i) {
        dsp::FloatPair x = {left[i], right[i]};
        if constexpr (kColour) {
            const dsp::FloatPair y = lowpass.process(highpass.process(x));
            const dsp::FloatPair t = v.preGain * y;
            // Left draws first, as in the scalar loop.
            const float drawLeft = random.draw();
            const float drawRight = random.draw();
            const dsp::FloatPair wet = (t / (1.0f + dsp::absPair(t))) * v.saturationScale * v.outputScale +
                                       v.noise * dsp::FloatPair{drawLeft, drawRight};
            x = x + v.depth * (wet - x);
        }
        if constexpr (kDrive) {
            const dsp::FloatPair g = v.drive * x;
            x = (g / (1.0f + dsp::absPair(g))) / v.makeupDivisor;
        }
        if constexpr (kHiss) {
            const float drawLeft = random.draw();
            const float drawRight = random.draw();
            x = x + dsp::FloatPair{drawLeft, drawRight} * v.hiss;
        }
        left[i] = x[0];
        right[i] = x[1];
    }
    // Hands both histories back to the per-channel filters; without this the next block would
    // resume from stale state.
    highpass.storeTo(channels_[0].highpass, channels_[1].highpass);
    lowpass.storeTo(channels_[0].lowpass, channels_[1].lowpass);
}

template <bool kPairs>
void FlavourStage::processVariant(float* left, float* right, int numFrames, dsp::RandomGenerator& random) {
    const bool colour = values_.mode > 0;
    // At 0 percent the drive is exactly 1 and the step has to be skipped, because its curve would
    // still bend the signal there: an input of 1 would come out as 0.5.
    const bool drive = values_.drive > 1.0f;
    const bool hiss = values_.hiss > 0.0f;
    // The switches are fixed for the block, so each combination gets its own loop.
    const int variant = (colour ? 4 : 0) | (drive ? 2 : 0) | (hiss ? 1 : 0);
    auto run = [&]<bool kColour, bool kDrive, bool kHiss>() {
        if constexpr (kPairs) {
            processFramesPairs<kColour, kDrive, kHiss>(left, right, numFrames, random);
        } else {
            processFrames<kColour, kDrive, kHiss>(left, right, numFrames, random);
        }
    };
    switch (variant) {
        // With no step active, neither the buffers nor the random generator are touched.
        case 0: return;
        case 1: return run.template operator()<false, false, true>();
        case 2: return run.template operator()<false, true, false>();
        case 3: return run.template operator()<false, true, true>();
        case 4: return run.template operator()<true, false, false>();
        case 5: return run.template operator()<true, false, true>();
        case 6: return run.template operator()<true, true, false>();
        default: return run.template operator()<true, true, true>();
    }
}

void FlavourStage::process(float* left, float* right, int numFrames, dsp::RandomGenerator& random) {
    if (simdPath_ == dsp::SimdPath::Plain) {
        processVariant<false>(left, right, numFrames, random);
    } else {
        processVariant<true>(left, right, numFrames, random);
    }
}

}  // namespace spoolcraft
