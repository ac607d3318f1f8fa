#include "effects/space/ReverbSection.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/FastMath.h"
#include "dsp/FlushTiny.h"
#include "dsp/OnePole.h"
#include "dsp/SafeConversion.h"
#include "dsp/Units.h"
#include "effects/common/RestState.h"
#include "effects/space/ReverbNetwork.h"

namespace spoolcraft {

namespace {

constexpr float kReferenceRate = 44100.0f;  // the base lengths are counted at this rate
constexpr int kDiffuserBase[ReverbSection::kDiffuserCount] = {142, 107, 379, 277};
constexpr int kLineBase[ReverbSection::kLineCount] = {1087, 1283, 1481, 1627, 1823, 2017, 2237, 2459};
// Room for the largest size (0.68 * 1.5 = 1.02 times the base) with the modulation.
constexpr float kLineHeadroom = 1.45f;
constexpr float kDiffusion = 0.7f;
constexpr float kNetworkInputGain = 0.35f;
constexpr float kModulationHz = 0.31f;
constexpr float kModulationDepthSamples = 5.0f;
// The line lengths are stepped every 32 frames on a grid of the frames processed, whatever
// the blocks: at 0.31 Hz and 5 samples deep they move by at most 2 pi 0.31 5 / rate samples
// per frame (2e-4 at 48 kHz), so a step moves a tap by at most 0.0065 samples (0.0071 at
// 44.1 kHz), far below anything audible, and each line reads through a fixed fraction
// between steps.
constexpr int kModulationHoldFrames = 32;
constexpr float kWetGlide = 0.002f;
constexpr float kOutputGain = 2.2f;

// For x >= 0, where truncation is the floor.
float fraction(float x) { return x - static_cast<float>(static_cast<int32_t>(x)); }

// A parabolic approximation of a sine over one cycle of t in [-1, 1].
float parabolicSine(float t) { return 4.0f * t * (1.0f - std::fabs(t)); }

// Whole samples of a line, capped so that a rate no device runs at can neither overflow the
// conversion nor ask for more than the lines can address (the allocation then just fails).
int lineLength(float samples) { return std::clamp(dsp::saturatingFloor(samples), 0, DelayLine::kMaxCapacity); }

}  // namespace

bool AllpassDiffuser::allocate(int length) {
    length = std::max(length, 1);
    if (length != length_) {
        buffer_.reset();
        length_ = 0;
        buffer_.reset(new (std::nothrow) float[length]());
        if (!buffer_) {
            return false;
        }
        length_ = length;
    }
    clear();
    return true;
}

float AllpassDiffuser::peak() const { return buffer_ ? peakMagnitude(buffer_.get(), length_) : 0.0f; }

void AllpassDiffuser::processBlock(const SpaceKernels& kernels, float* samples, int numFrames, float coefficient) {
    for (int done = 0; done < numFrames;) {
        const int run = std::min(numFrames - done, length_ - position_);
        kernels.allpass(samples + done, buffer_.get() + position_, run, coefficient);
        position_ = position_ + run == length_ ? 0 : position_ + run;
        done += run;
    }
}

void AllpassDiffuser::clear() {
    if (buffer_) {
        std::fill(buffer_.get(), buffer_.get() + length_, 0.0f);
    }
    position_ = 0;
}

bool ReverbSection::prepare(float sampleRate, dsp::SimdPath path) {
    sampleRate_ = sampleRate;
    kernels_ = spaceKernelsFor(path);
    chainKernels_ = chainKernelsFor(path);
    networkLoop_ = reverbNetworkLoopFor(path);
    preDelayForm_ = path == dsp::SimdPath::Plain ? &ReverbSection::preDelayFrames : &ReverbSection::preDelayStretches;
    const float rateScale = sampleRate / kReferenceRate;
    const int longestPreDelay = lineLength(kMaxPreDelaySeconds * sampleRate);
    bool allocated = preDelay_.allocate(longestPreDelay + 10);
    preDelayMax_ = longestPreDelay + 8;
    for (int i = 0; i < kDiffuserCount; ++i) {
        allocated &= diffusers_[i].allocate(lineLength(rateScale * static_cast<float>(kDiffuserBase[i])) + 1);
    }
    for (int i = 0; i < kLineCount; ++i) {
        const int h = lineLength(rateScale * static_cast<float>(kLineBase[i]) * kLineHeadroom);
        allocated &= lines_[i].allocate(h + 18);
        lineMaxDelay_[i] = h + 16;
        // Zeroed whole: every sample counts as written.
        networkWritten_[i] = lines_[i].capacity();
    }
    networkDirty_ = false;
    diffusersDirty_ = false;
    reset();
    return allocated;
}

void ReverbSection::clearNetwork() {
    if (networkDirty_) {
        // The network's lines read silence from before their rewind; the pre-delay is zeroed
        // where its reads reach.
        for (int i = 0; i < kLineCount; ++i) {
            lines_[i].rewind();
            networkWritten_[i] = 0;
        }
        preDelay_.clearLazily();
        networkDirty_ = false;
    }
    std::fill(std::begin(damping_), std::end(damping_), 0.0f);
}

void ReverbSection::reset() {
    clearNetwork();
    if (diffusersDirty_) {
        for (AllpassDiffuser& d : diffusers_) {
            d.clear();
        }
        diffusersDirty_ = false;
    }
    restartModulation();
    wet_ = 0.0f;
    quietFrames_ = 0;
    resting_ = true;
}

bool ReverbSection::settle(int numFrames) {
    float peak = preDelay_.allocated()
                     ? newestPeak(preDelay_.data(), preDelay_.mask(), preDelay_.writePosition(), numFrames)
                     : 0.0f;
    uint32_t longest = preDelay_.capacity();
    for (const DelayLine& line : lines_) {
        if (line.allocated()) {
            peak = std::max(peak, newestPeak(line.data(), line.mask(), line.writePosition(), numFrames));
        }
        longest = std::max(longest, line.capacity());
    }
    if (resting_ && peak == 0.0f) {
        // Zero lines given zero input stay zero; only the modulation moved.
        restartModulation();
        return true;
    }
    resting_ = false;
    quietFrames_ = peak < kRestMagnitude ? quietFrames_ + static_cast<uint32_t>(numFrames) : 0;
    if (quietFrames_ < longest || peakMagnitude(damping_, kLineCount) >= kRestMagnitude) {
        return false;
    }
    float diffuserPeak = 0.0f;
    for (const AllpassDiffuser& d : diffusers_) {
        diffuserPeak = std::max(diffuserPeak, d.peak());
    }
    if (diffuserPeak >= kRestMagnitude) {
        return false;
    }
    clearNetwork();
    if (diffusersDirty_) {
        for (AllpassDiffuser& d : diffusers_) {
            d.clear();
        }
        diffusersDirty_ = false;
    }
    restartModulation();
    resting_ = true;
    return true;
}

void ReverbSection::restartModulation() {
    phase_ = 0.0f;
    holdFrames_ = 0;
    modulationA_ = 0.0f;
    modulationB_ = 0.0f;
}

bool ReverbSection::atRest(const SpaceSettings& settings) const {
    return resting_ && wet_ + (settings.reverbWet - wet_) * kWetGlide == wet_;
}

void ReverbSection::start(const SpaceSettings& settings) {
    clearNetwork();
    quietFrames_ = 0;
    resting_ = false;  // the diffusers keep what they hold
    wet_ = settings.reverbWet;
}

float ReverbSection::nominalLineLength(int line, float size) const {
    const float scale = 0.68f * (std::clamp(size, 0.0f, 1.0f) + 0.5f) * (sampleRate_ / kReferenceRate);
    return std::min(scale * static_cast<float>(kLineBase[line]), static_cast<float>(lineMaxDelay_[line] - 2));
}

void ReverbSection::preDelayFrames(const float* left, const float* right, float* input, int count, float preDelayRead) {
    for (int n = 0; n < count; ++n) {
        preDelay_.write((left[n] + right[n]) * 0.5f);
        input[n] = preDelay_.read(preDelayRead);
    }
}

void ReverbSection::preDelayStretches(const float* left, const float* right, float* input, int count,
                                      float preDelayRead) {
    // Frame n reads at least one sample back from its own write, so never a sample written
    // after it: writing the whole stretch first gives the same reads. Where neither the
    // writes nor the reads wrap, both run as contiguous stretches.
    const uint32_t mask = preDelay_.mask();
    const uint32_t w = preDelay_.writePosition();
    const float whole = static_cast<float>(static_cast<int32_t>(preDelayRead));
    const uint32_t back = static_cast<uint32_t>(whole);
    const uint32_t stretch = static_cast<uint32_t>(count);
    // Frame n writes at w + n and reads at w + n + 1 - back and the sample before it.
    if (w + stretch > preDelay_.capacity() || w < back) {
        preDelayFrames(left, right, input, count, preDelayRead);
        return;
    }
    float* data = preDelay_.data();
    chainKernels_.midInto(left, right, data + w, count);
    chainKernels_.interpolateBack(data + (w + 1 - back), input, count, preDelayRead - whole);
    preDelay_.setWritePosition((w + stretch) & mask);
}

void ReverbSection::process(float* left, float* right, int numFrames, const SpaceSettings& settings) {
    if (numFrames <= 0) {
        return;
    }
    networkDirty_ = true;
    diffusersDirty_ = true;

    ReverbNetworkBlock block;
    const float decaySamples = std::clamp(settings.reverbDecaySeconds, 0.1f, 30.0f) * sampleRate_;
    for (int i = 0; i < kLineCount; ++i) {
        block.length[i] = nominalLineLength(i, settings.reverbSize);
        // Every line loses 60 dB over the decay time, whatever its length.
        block.gain[i] = dsp::fastExp2(-3.0f * dsp::kLog2Of10 * block.length[i] / decaySamples);
        block.maxDelay[i] = static_cast<float>(lineMaxDelay_[i]);
    }
    block.dampingCoefficient =
        dampingCoefficient_.of(std::clamp(settings.reverbDampingHz, 500.0f, 18000.0f), sampleRate_,
                               [](float hz, float rate) { return dsp::onePoleCoefficientForHz(hz, rate); });
    const float preDelaySamples =
        std::max(dsp::msToSamples(std::clamp(settings.reverbPreDelayMs, 0.0f, 250.0f), sampleRate_), 1.0f);
    const float preDelayRead = std::min(preDelaySamples, static_cast<float>(preDelayMax_));
    const float phaseStep = dsp::wrapUnitStep(kModulationHz / sampleRate_);
    const float wetTarget = settings.reverbWet;
    // A pre-delay cleared lazily zeroes the old samples this call's reads could reach: it
    // reads a sample less far back than its distance (it writes first).
    preDelay_.prepareReads(numFrames, std::max(preDelayRead - 2.0f, 0.0f), preDelayRead);

    ReverbNetworkLines network;
    for (int i = 0; i < kLineCount; ++i) {
        network.data[i] = lines_[i].data();
        network.mask[i] = lines_[i].mask();
        network.position[i] = lines_[i].writePosition();
        network.damping[i] = damping_[i];
        network.written[i] = networkWritten_[i];
    }
    float phase = phase_;
    float wet = wet_;
    // The pre-delay, the diffusers and the modulation do not depend on the network, so each
    // stretch computes them first, each diffuser over the whole stretch, and then runs the
    // network over it in runs of held modulation.
    float input[kStretchFrames];
    float phases[kStretchFrames];
    float outputPairs[2 * kStretchFrames];
    for (int start = 0; start < numFrames; start += kStretchFrames) {
        const int count = std::min(kStretchFrames, numFrames - start);
        float* l = left + start;
        float* r = right + start;
        (this->*preDelayForm_)(l, r, input, count, preDelayRead);
        for (int n = 0; n < count; ++n) {
            phase = fraction(phase + phaseStep);
            phases[n] = phase;
        }
        for (AllpassDiffuser& d : diffusers_) {
            d.processBlock(kernels_, input, count, kDiffusion);
        }
        chainKernels_.scale(input, input, count, kNetworkInputGain);
        for (int n = 0; n < count;) {
            if (holdFrames_ == 0) {
                const float p = phases[n];
                modulationA_ = kModulationDepthSamples * parabolicSine(1.0f - 2.0f * p);
                modulationB_ = kModulationDepthSamples * parabolicSine(1.0f - 2.0f * fraction(p + 0.33f));
                holdFrames_ = kModulationHoldFrames;
            }
            const int run = std::min(holdFrames_, count - n);
            networkLoop_(network, block, {input + n, outputPairs + 2 * n, run, modulationA_, modulationB_});
            holdFrames_ -= run;
            n += run;
        }
        if (wet + (wetTarget - wet) * kWetGlide == wet) {
            // The glide has landed: every step would keep wet as it is, and without the
            // recursion the loop vectorises.
            chainKernels_.mixWetPairs(l, r, outputPairs, count, wet, kOutputGain);
        } else {
            for (int n = 0; n < count; ++n) {
                wet = wet + (wetTarget - wet) * kWetGlide;
                l[n] = l[n] + wet * (kOutputGain * outputPairs[2 * n] - l[n]);
                r[n] = r[n] + wet * (kOutputGain * outputPairs[2 * n + 1] - r[n]);
            }
        }
    }
    for (int i = 0; i < kLineCount; ++i) {
        lines_[i].setWritePosition(network.position[i]);
        damping_[i] = network.damping[i];
        networkWritten_[i] = network.written[i];
    }
    phase_ = phase;
    wet_ = wet;
}

}  // namespace spoolcraft
