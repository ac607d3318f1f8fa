#include "effects/EffectsChain.h"

#include <cmath>

#include "dsp/Units.h"
#include "effects/FlushTiny.h"

namespace spoolcraft {

namespace {

constexpr float kFallbackSampleRate = 44100.0f;
constexpr float kDelayFeedbackHighpassHz = 100.0f;
constexpr float kDelayCrossfeed = 0.5f;

}  // namespace

SpaceSettings delaySpaceSettings(const ChainSettings& settings) {
    SpaceSettings s;
    s.delayOn = settings.delayOn;
    s.delayTimeMs = settings.delayTimeMs;
    s.delayRatio = settings.delayRatioPercent * 0.005f;
    s.feedbackHighpassHz = kDelayFeedbackHighpassHz;
    s.crossfeed = kDelayCrossfeed;
    s.feedback = settings.delayFeedbackPercent / 100.0f;
    s.feedbackLowpassHz = settings.delayLowpassHz;
    s.bellGain = settings.delayBellGainPercent / 100.0f;
    s.bellFrequencyHz = settings.delayBellHz;
    s.delayMix = settings.delayMixPercent / 100.0f;
    s.reverbOn = false;
    return s;
}

void EffectsChain::prepare(float sampleRate, float levelDb) {
    sampleRate_ = std::isfinite(sampleRate) && sampleRate > 0.0f ? sampleRate : kFallbackSampleRate;
    tone_.prepare(sampleRate_);
    flavour_.prepare(sampleRate_);
    compressor_.prepare(sampleRate_);
    equaliser_.prepare(sampleRate_);
    outputGain_.prepare(sampleRate_);
    limiter_.prepare(sampleRate_);
    reverbSend_.prepare(sampleRate_);
    delayEngine_.prepare(sampleRate_);
    reverbEngine_.prepare(sampleRate_);
    prepared_ = true;
    reset(levelDb);
}

void EffectsChain::reset(float levelDb) {
    delayEngine_.reset();
    reverbEngine_.reset();
    limiter_.reset();
    tone_.reset();
    flavour_.reset();
    compressor_.reset();
    equaliser_.reset();
    reverbSend_.reset();
    outputGain_.reset(levelDb);
}

void EffectsChain::process(float* left, float* right, int numFrames, const ChainSettings& settings,
                           int activeVoiceCount, dsp::RandomGenerator& random) {
    if (!prepared_ || left == nullptr || right == nullptr || left == right || numFrames <= 0) {
        return;
    }

    tone_.update(settings);
    flavour_.update(settings);
    equaliser_.update(settings);
    outputGain_.levelTarget = dsp::decibelsToGain(settings.levelDb);
    compressor_.update(settings);

    // Each stage of the first pass depends only on its own input, so running them one
    // after another over the block gives what running them sample by sample would.
    tone_.process(left, right, numFrames);
    flavour_.process(left, right, numFrames, random);
    if (settings.compressorOn) {
        compressor_.process(left, right, numFrames);
    }
    if (settings.equaliserOn) {
        equaliser_.process(left, right, numFrames);
    }

    outputGain_.process(left, right, numFrames, voiceCountGainTarget(activeVoiceCount));
    limiter_.process(left, right, numFrames);
    for (int i = 0; i < numFrames; ++i) {
        left[i] = outputSoftClip(left[i]);
        right[i] = outputSoftClip(right[i]);
    }

    delayEngine_.process(left, right, numFrames, delaySpaceSettings(settings));
    if (settings.reverbOn) {
        reverbSend_.process(left, right, numFrames, settings, reverbEngine_);
    } else {
        // Kept empty while off, so switching on starts from silence.
        reverbEngine_.reset();
        reverbSend_.clearSignal();
    }

    // The delay's clip lets a channel reach 1 and the reverb adds up to 0.8 on top: the
    // guard holds such samples just below full scale and leaves every other one alone.
    for (int i = 0; i < numFrames; ++i) {
        left[i] = flushTiny(fullScaleGuard(left[i]));
        right[i] = flushTiny(fullScaleGuard(right[i]));
    }
}

}  // namespace spoolcraft
