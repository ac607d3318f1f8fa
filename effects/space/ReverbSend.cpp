/*
 * Filters each chunk into scratch buffers, runs the reverb over them in place and adds the result
 * back, so left and right stay dry until the return is mixed in. All three low-cut forms work on
 * the same two filters, whose states carry over from chunk to chunk and from call to call. The
 * filter design is cached by cutoff alone, so a new sample rate takes effect through the reset
 * that ends prepare.
 */
#include "effects/space/ReverbSend.h"

#include <algorithm>

#include "effects/common/RestState.h"
#include "effects/filters/BiquadCascade.h"
#include "effects/filters/BiquadDesign.h"

namespace spoolcraft {

namespace {

constexpr float kLowCutDivisor = 1.4142f;
constexpr float kDampingHz = 4500.0f;
constexpr float kSendScale = 0.8f;

}  // namespace

void ReverbSend::lowCutPlain(const float* l, const float* r, int n) {
    std::copy(l, l + n, scratchLeft_);
    std::copy(r, r + n, scratchRight_);
    lowCut_[0].processBlock(scratchLeft_, n);
    lowCut_[1].processBlock(scratchRight_, n);
}

void ReverbSend::lowCutPairs(const float* l, const float* r, int n) {
    BiquadPair lowCut(lowCut_[0], lowCut_[1]);
    for (int i = 0; i < n; ++i) {
        const dsp::FloatPair y = lowCut.process(dsp::FloatPair{l[i], r[i]});
        scratchLeft_[i] = y[0];
        scratchRight_[i] = y[1];
    }
    // The pair advances the filter states as it runs; unless they are written back, the next chunk
    // would resume from stale ones.
    lowCut.storeTo(lowCut_[0], lowCut_[1]);
}

// 32-bit ARM with NEON: the vector cascade, the same arithmetic.
void ReverbSend::lowCutCascade(const float* l, const float* r, int n) {
    const StereoBiquad section = {&lowCut_[0], &lowCut_[1]};
    runBiquadCascade(&section, 1, {nullptr, nullptr}, l, r, scratchLeft_, scratchRight_, n);
}

SpaceSettings reverbSpaceSettings(const ChainSettings& settings) {
    SpaceSettings s;
    s.delayOn = false;
    s.reverbOn = true;
    // Diffusion from 0 to 100 percent gives a size from 0.25 to 0.75.
    s.reverbSize = 0.25f + 0.005f * settings.reverbDiffusionPercent;
    s.reverbDecaySeconds = settings.reverbTimeSeconds;
    s.reverbPreDelayMs = settings.reverbPreDelayMs;
    s.reverbDampingHz = kDampingHz;
    s.reverbWet = 1.0f;
    return s;
}

void ReverbSend::prepare(float sampleRate, dsp::SimdPath path) {
    sampleRate_ = sampleRate;
    if (path == dsp::SimdPath::Plain) {
        lowCutForm_ = &ReverbSend::lowCutPlain;
    } else if (dsp::pairsPay(path)) {
        lowCutForm_ = &ReverbSend::lowCutPairs;
    } else {
        lowCutForm_ = &ReverbSend::lowCutCascade;
    }
    kernels_ = chainKernelsFor(path);
    reset();
}

void ReverbSend::reset() {
    clearSignal();
    // A negative cutoff matches no real setting, so the next process call designs the filter
    // again.
    lowCutCache_ = -1.0f;
}

void ReverbSend::clearSignal() {
    lowCut_[0].reset();
    lowCut_[1].reset();
}

bool ReverbSend::settle() {
    if (std::max(lowCut_[0].statePeak(), lowCut_[1].statePeak()) >= kRestMagnitude) {
        return false;
    }
    clearSignal();
    return true;
}

void ReverbSend::process(float* left, float* right, int numFrames, const ChainSettings& settings, SpaceEngine& reverb) {
    // A changed cutoff replaces the coefficients but leaves the states, so the filter carries on
    // through the running signal.
    if (settings.reverbLowCutHz != lowCutCache_) {
        lowCutCache_ = settings.reverbLowCutHz;
        ++designCount_;
        const BiquadCoefficients lowCut = designHighpass(settings.reverbLowCutHz, sampleRate_, kLowCutDivisor);
        lowCut_[0].coefficients = lowCut;
        lowCut_[1].coefficients = lowCut;
    }
    const SpaceSettings space = reverbSpaceSettings(settings);
    // A mix of 50 percent gives 0.8 * 0.5 = 0.4.
    const float level = kSendScale * (settings.reverbMixPercent / 100.0f);
    const float width = settings.reverbWidthPercent / 100.0f;
    // For example, 2500 frames run as chunks of 1024, 1024 and 452.
    for (int start = 0; start < numFrames; start += kChunkFrames) {
        const int n = std::min(kChunkFrames, numFrames - start);
        float* l = left + start;
        float* r = right + start;
        (this->*lowCutForm_)(l, r, n);
        reverb.process(scratchLeft_, scratchRight_, n, space);
        kernels_.addReturn(l, r, scratchLeft_, scratchRight_, n, level, width);
    }
}

}  // namespace spoolcraft
