// The chain's side of the reverb: the output passes a low-cut into scratch buffers, the
// reverb instance turns them into a wet-only stereo reverb, and the result is added back to
// the output with adjustable width and level. Works in chunks of the scratch size, so any
// block length is served without allocation.
#pragma once

#include "dsp/SimdPath.h"
#include "effects/common/ChainKernels.h"
#include "effects/common/ChainSettings.h"
#include "effects/common/EffectStage.h"
#include "effects/filters/Biquad.h"
#include "effects/space/SpaceEngine.h"
#include "effects/space/SpaceSettings.h"

namespace spoolcraft {

class ReverbSend {
public:
    static constexpr int kChunkFrames = 1024;

    // With any SIMD path the two low-cuts run as the lanes of one pair, or on 32-bit ARM in
    // the vector cascade (the same arithmetic), and the return is added by the chain
    // kernels; the plain path keeps the scalar reference loops.
    void prepare(float sampleRate, dsp::SimdPath path);
    // Zeroes the low-cut states and forgets its design.
    void reset();
    // Zeroes the low-cut states only: called while the reverb is off, so that switching it
    // on again starts from silence, with nothing of the old signal left in the low-cut.
    void clearSignal();
    // Adds the reverb of left and right to them, through the reverb instance.
    void process(float* left, float* right, int numFrames, const ChainSettings& settings, SpaceEngine& reverb);
    // After a silent block: zeroes the low-cut states once both are below the rest
    // magnitude; true when they are zero.
    bool settle();

    const Biquad& lowCut(int channel) const { return lowCut_[channel]; }
    int designCount() const { return designCount_; }

private:
    // The low-cut of one chunk into the scratch buffers, in its three forms.
    void lowCutPlain(const float* l, const float* r, int n);
    void lowCutPairs(const float* l, const float* r, int n);
    void lowCutCascade(const float* l, const float* r, int n);

    float sampleRate_ = 44100.0f;
    // The low-cut's form, chosen once in prepare.
    void (ReverbSend::*lowCutForm_)(const float*, const float*, int) = &ReverbSend::lowCutPlain;
    ChainKernels kernels_ = chainKernelsPlain();
    Biquad lowCut_[2];
    float lowCutCache_ = -1.0f;
    int designCount_ = 0;
    float scratchLeft_[kChunkFrames] = {};
    float scratchRight_[kChunkFrames] = {};
};

// The reverb instance's settings for the chain's parameters.
SpaceSettings reverbSpaceSettings(const ChainSettings& settings);

static_assert(EffectStage<ReverbSend, const ChainSettings&, SpaceEngine&> && SettlingStage<ReverbSend>);

}  // namespace spoolcraft
