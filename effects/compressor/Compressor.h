// Stereo-linked feed-forward compressor with a 6 dB soft knee and make-up gain. The
// detector follows the louder channel, so both channels always get the same gain.
#pragma once

#include "dsp/RememberedValue.h"
#include "dsp/SimdPath.h"
#include "effects/common/ChainSettings.h"
#include "effects/common/EffectStage.h"
#include "effects/compressor/CompressorKernels.h"
#include "effects/compressor/CompressorValues.h"

namespace spoolcraft {

// Gain change in dB for a level x dB above the threshold: none below the knee, a quadratic
// knee from -3 to +3 dB, and the full ratio above it.
float compressorGainDb(float overDb, float ratio, float kneeFactor);

class Compressor {
public:
    // The path picks the kernels (see effects/compressor/CompressorKernels.h); every path
    // gives the same values.
    void prepare(float sampleRate, dsp::SimdPath path);
    // Envelope 0, gain 1.
    void reset();
    void update(const ChainSettings& settings);
    void process(float* left, float* right, int numFrames);
    // After a silent block: an envelope below the rest magnitude becomes 0. True when the
    // envelope is 0 and the gain no longer moves with silent input (it glides towards its
    // target in float steps that end on a value they keep).
    bool settle();
    bool atRest() const;

    float envelope() const { return envelope_; }
    float gain() const { return gain_; }
    const CompressorBlockValues& blockValues() const { return values_; }

private:
    float sampleRate_ = 44100.0f;
    // The block values' exp and exp10 results, kept while their inputs stay.
    dsp::RememberedValue makeupGain_;
    dsp::RememberedValue attackPole_;
    dsp::RememberedValue releasePole_;
    CompressorKernels kernels_ = compressorKernelsPlain();
    float envelope_ = 0.0f;
    float gain_ = 1.0f;
    CompressorBlockValues values_;
};

static_assert(EffectStage<Compressor> && UpdatedStage<Compressor> && SettlingStage<Compressor> &&
              RestingStage<Compressor>);

}  // namespace spoolcraft
