// The flavour stage after the tone filters: a band-limited, softly saturated colouring
// (Radio, Phone, Tape) blended in by depth, then soft distortion and hiss. It draws from the
// instrument's random generator (two draws per frame for the colouring noise, two for the
// hiss), so its draws interleave with those of note handling and the voices.
#pragma once

#include "dsp/RandomGenerator.h"
#include "dsp/SimdPath.h"
#include "effects/common/ChainSettings.h"
#include "effects/common/EffectStage.h"
#include "effects/filters/Biquad.h"
#include "effects/flavour/FlavourKernels.h"
#include "effects/flavour/FlavourValues.h"

namespace spoolcraft {

enum class FlavourMode : int { Neutral = 0, Radio = 1, Phone = 2, Tape = 3 };

struct FlavourChannel {
    Biquad highpass;
    Biquad lowpass;
};

class FlavourStage {
public:
    // With any SIMD path the stage runs in stretches: the draws, the colour filters as a
    // vector cascade, then each line of the arithmetic over a whole channel (the same
    // arithmetic, the same draws in the same order; on 32-bit ARM in NEON kernels, see
    // effects/flavour/FlavourKernels.h); the plain path keeps the scalar reference loop.
    void prepare(float sampleRate, dsp::SimdPath path);
    void reset();
    // Designs the colour filters when the mode changed (Neutral keeps the last design) and
    // computes the block values. A mode outside the four choices counts as the nearest one.
    void update(const ChainSettings& settings);
    void process(float* left, float* right, int numFrames, dsp::RandomGenerator& random);

    const FlavourBlockValues& blockValues() const { return values_; }
    const FlavourChannel& channel(int index) const { return channels_[index]; }
    int designCount() const { return designCount_; }

private:
    template <bool kColour, bool kDrive, bool kHiss>
    void processFrames(float* left, float* right, int numFrames, dsp::RandomGenerator& random);
    template <bool kColour, bool kDrive, bool kHiss>
    void processStretches(float* left, float* right, int numFrames, dsp::RandomGenerator& random);
    template <bool kPairs>
    void processVariant(float* left, float* right, int numFrames, dsp::RandomGenerator& random);

    float sampleRate_ = 44100.0f;
    // Chosen once in prepare: the kernels, and the frame loop or the stretches.
    FlavourKernels kernels_ = flavourKernelsPlain(dsp::SimdPath::Plain);
    void (FlavourStage::*form_)(float*, float*, int, dsp::RandomGenerator&) = &FlavourStage::processVariant<false>;
    FlavourChannel channels_[2];
    int modeCache_ = -1;
    int designCount_ = 0;
    FlavourBlockValues values_;
};

static_assert(EffectStage<FlavourStage, dsp::RandomGenerator&> && UpdatedStage<FlavourStage>);

}  // namespace spoolcraft
