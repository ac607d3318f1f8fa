// Four-band equaliser at fixed frequencies: low shelf, two peaks, high shelf. Its design
// follows the gains whether or not it is switched on.
#pragma once

#include "dsp/SimdPath.h"
#include "effects/common/ChainSettings.h"
#include "effects/common/EffectStage.h"
#include "effects/filters/Biquad.h"

namespace spoolcraft {

class Equaliser {
public:
    static constexpr int kBandCount = 4;

    // The plain path keeps the scalar reference loop over every band. Any other path leaves
    // out the bands that would pass the signal through unchanged and runs the rest as a
    // vector cascade (the same arithmetic).
    void prepare(float sampleRate, dsp::SimdPath path);
    void reset();
    // Redesigns all four bands when any one of the four gains changed.
    void update(const ChainSettings& settings);
    void process(float* left, float* right, int numFrames);
    // After a silent block: zeroes every state once all are below the rest magnitude, and
    // tells whether the bands are at rest (every state zero).
    bool settle();

    const Biquad& band(int channel, int index) const { return bands_[channel][index]; }
    int designCount() const { return designCount_; }

private:
    void processPlain(float* left, float* right, int numFrames);
    void processCascade(float* left, float* right, int numFrames);

    float sampleRate_ = 44100.0f;
    // The form process runs, chosen once in prepare: the plain reference loop, or
    // the vector cascade (NEON intrinsics on 32-bit ARM, where a path other than plain means
    // the processor has NEON).
    void (Equaliser::*form_)(float*, float*, int) = &Equaliser::processPlain;
    Biquad bands_[2][kBandCount];
    // The gains of the current design, compared one by one: folding them into one sum lets
    // different settings look alike.
    float designedGainsDb_[kBandCount] = {};
    bool designed_ = false;
    int designCount_ = 0;
};

static_assert(EffectStage<Equaliser> && UpdatedStage<Equaliser> && SettlingStage<Equaliser>);

}  // namespace spoolcraft
