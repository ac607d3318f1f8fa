// The tone controls that act on the whole voice mix: a rumble/hiss cleaner (clean), a
// presence boost or cut (formant) and the cutoff low-pass. Per channel, in signal order:
// high-pass, high shelf (clean), peak and high shelf (formant), state-variable low-pass.
#pragma once

#include "dsp/SimdPath.h"
#include "effects/common/ChainSettings.h"
#include "effects/common/EffectStage.h"
#include "effects/filters/Biquad.h"
#include "effects/filters/SvfLowpass.h"

namespace spoolcraft {

struct ToneChannel {
    Biquad highpass;
    Biquad cleanShelf;
    Biquad formantPeak;
    Biquad formantShelf;
    SvfLowpass lowpass;
};

class ToneFilters {
public:
    // The plain path keeps the scalar reference loop over every section. Any other path
    // leaves out the sections that would pass the signal through unchanged and runs the rest
    // as a vector cascade (the same arithmetic).
    void prepare(float sampleRate, dsp::SimdPath path);
    // Zeroes every state and forgets the designs, so the next update designs afresh.
    void reset();
    // Redesigns what changed since the last update.
    void update(const ChainSettings& settings);
    void process(float* left, float* right, int numFrames);
    // After a silent block: zeroes every state once all are below the rest magnitude, and
    // tells whether the filters are at rest (every state zero).
    bool settle();

    const ToneChannel& channel(int index) const { return channels_[index]; }
    // Designs made so far (clean, formant and cutoff each count one).
    int designCount() const { return designCount_; }

private:
    void processPlain(float* left, float* right, int numFrames);
    void processCascade(float* left, float* right, int numFrames);

    float sampleRate_ = 44100.0f;
    // The form process runs, chosen once in prepare: the plain reference loop, or
    // the vector cascade (NEON intrinsics on 32-bit ARM, where a path other than plain means
    // the processor has NEON).
    void (ToneFilters::*form_)(float*, float*, int) = &ToneFilters::processPlain;
    ToneChannel channels_[2];
    float cleanCache_ = -1.0f;
    float formantCache_ = 1e9f;
    float cutoffCache_ = -1.0f;
    int designCount_ = 0;
};

static_assert(EffectStage<ToneFilters> && UpdatedStage<ToneFilters> && SettlingStage<ToneFilters>);

}  // namespace spoolcraft
