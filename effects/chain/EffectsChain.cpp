#include "effects/chain/EffectsChain.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/Units.h"

namespace spoolcraft {

namespace {

constexpr float kFallbackSampleRate = 44100.0f;
constexpr float kDelayFeedbackHighpassHz = 100.0f;
constexpr float kDelayCrossfeed = 0.5f;
// The chain prepares its limiter with the default ceiling, below the soft clip's bend.
static_assert(LookaheadLimiter::kCeiling < kSoftClipBend);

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

void EffectsChain::prepare(float sampleRate, float levelDb, dsp::SimdPath path) {
    sampleRate_ = std::isfinite(sampleRate) && sampleRate > 0.0f ? sampleRate : kFallbackSampleRate;
    tone_.prepare(sampleRate_, path);
    flavour_.prepare(sampleRate_, path);
    compressor_.prepare(sampleRate_, path);
    equaliser_.prepare(sampleRate_, path);
    outputGain_.prepare(sampleRate_);
    limiter_.prepare(sampleRate_, path);
    kernels_ = chainKernelsFor(path);
    reverbSend_.prepare(sampleRate_, path);
    delayEngine_.prepare(sampleRate_, path);
    reverbEngine_.prepare(sampleRate_, path);
    prepared_ = true;
    reset(levelDb);
}

namespace {

bool allZero(const float* samples, int numFrames) {
    // OR of the bits without the sign (so -0 is silent too): one pass, no branch per sample.
    uint32_t bits = 0;
    for (int i = 0; i < numFrames; ++i) {
        bits |= std::bit_cast<uint32_t>(samples[i]) << 1;
    }
    return bits == 0;
}

}  // namespace

EffectsChain::Switches EffectsChain::switchesOf(const ChainSettings& settings) {
    return {settings.compressorOn, settings.equaliserOn, settings.delayOn, settings.reverbOn};
}

bool EffectsChain::atRest(const ChainSettings& settings) const {
    const Switches on = switchesOf(settings);
    const FlavourBlockValues& flavour = flavour_.blockValues();
    return resting_ && on == restingSwitches_ && flavour.mode == 0 && !(flavour.hiss > 0.0f) &&
           (!on.compressor || compressor_.atRest()) && outputGain_.atRest(voiceCountGainTarget(0)) &&
           limiter_.atRest() && delayEngine_.atRest(delaySpaceSettings(settings)) &&
           (!on.reverb || reverbEngine_.atRest(reverbSpaceSettings(settings)));
}

bool EffectsChain::settle(const ChainSettings& settings, int numFrames) {
    const Switches on = switchesOf(settings);
    restingSwitches_ = on;
    // Every stage settles, whatever the others do, so that each reaches rest on its own.
    bool rest = tone_.settle();
    rest = (!on.compressor || compressor_.settle()) && rest;
    rest = (!on.equaliser || equaliser_.settle()) && rest;
    rest = limiter_.settle() && rest;
    rest = delayEngine_.settle(numFrames) && rest;
    if (on.reverb) {
        rest = reverbSend_.settle() && rest;
        rest = reverbEngine_.settle(numFrames) && rest;
    }
    return rest;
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
    resting_ = false;
}

void EffectsChain::process(float* left, float* right, int numFrames, const ChainSettings& settings,
                           int activeVoiceCount, dsp::RandomGenerator& random) {
    if (!prepared_ || left == nullptr || right == nullptr || left == right || numFrames <= 0) {
        return;
    }

    tone_.update(settings);
    flavour_.update(settings);
    equaliser_.update(settings);
    outputGain_.levelTarget =
        levelGain_.of(settings.levelDb, 0.0f, [](float db, float) { return dsp::decibelsToGain(db); });
    compressor_.update(settings);

    const bool silent = activeVoiceCount == 0 && allZero(left, numFrames) && allZero(right, numFrames);
    if (silent && atRest(settings)) {
        ++restingBlocks_;
        if (idleSkip_) {
            return;
        }
    }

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

    // Resting gains are one factor for the block, which the limiter applies as the samples
    // enter it (the same products, without a pass of their own).
    const float voiceTarget = voiceCountGainTarget(activeVoiceCount);
    float limiterInputGain = 1.0f;
    if (outputGain_.atRest(voiceTarget)) {
        limiterInputGain = outputGain_.restingGain();
    } else {
        outputGain_.process(left, right, numFrames, voiceTarget);
    }
    // With both space effects off nothing after the limiter adds to its output, so its flush
    // of tiny samples can be the limiter's too.
    const bool spaceOff = !settings.delayOn && !settings.reverbOn;
    limiter_.process(left, right, numFrames, limiterInputGain, spaceOff);
    // The limiter's ceiling lies below the clip's bend, so the bend is all but never reached;
    // a block that stays below it passes unchanged without the per-sample test, and a block
    // the limiter vouches for needs no look at all.
    if (!limiter_.outputWithinCeiling() &&
        (anyBeyond(left, numFrames, kSoftClipBend) || anyBeyond(right, numFrames, kSoftClipBend))) {
        for (int i = 0; i < numFrames; ++i) {
            left[i] = outputSoftClip(left[i]);
            right[i] = outputSoftClip(right[i]);
        }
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
    // guard holds such samples just below full scale and leaves every other one alone. It
    // is all but never needed, so the flush of tiny samples counts the samples it would
    // touch (the two never act on the same sample) and the guard runs only for those
    // channels. One channel per loop: each then vectorises. A block the limiter has flushed
    // itself, within its ceiling and with nothing added after it, needs neither.
    if (!(spaceOff && limiter_.outputWithinCeiling() && limiter_.outputFlushed())) {
        for (float* channel : {left, right}) {
            if (kernels_.flushCountingFullScale(channel, numFrames) > 0) {
                for (int i = 0; i < numFrames; ++i) {
                    channel[i] = fullScaleGuard(channel[i]);
                }
            }
        }
    }

    if (silent) {
        resting_ = settle(settings, numFrames);
    } else {
        resting_ = false;
        delayEngine_.wake();
        reverbEngine_.wake();
    }
}

}  // namespace spoolcraft
