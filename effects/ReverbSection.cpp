/*
 * Turns the mean of both channels into a stereo reverb and crossfades it with the input in place.
 * The signal passes a pre-delay and four allpass diffusers, then feeds eight modulated delay lines
 * whose damped outputs are mixed and written back. prepare sizes the buffers, reset or start sets
 * the state to begin from, and process carries it from block to block. Two dirty flags record
 * whether buffers were used since the last clear, so repeated resets skip the costly sweeps.
 */
#include "effects/ReverbSection.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/OnePole.h"
#include "dsp/Units.h"
#include "effects/FlushTiny.h"
#include "effects/Hadamard.h"
#include "effects/RationalTanh.h"

namespace spoolcraft {

namespace {

constexpr float kReferenceRate = 44100.0f;  // the base lengths are counted at this rate
constexpr int kDiffuserBase[ReverbSection::kDiffuserCount] = {142, 107, 379, 277};
constexpr int kLineBase[ReverbSection::kLineCount] = {1087, 1283, 1481, 1627, 1823, 2017, 2237, 2459};
// Room for the largest size (0.68 * 1.5 = 1.02 times the base) with the modulation.
constexpr float kLineHeadroom = 1.45f;
constexpr float kDiffusion = 0.7f;
constexpr float kNetworkInputGain = 0.35f;
// Input signs per line, so the lines do not all start in phase.
constexpr float kInputSign[ReverbSection::kLineCount] = {1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f};
constexpr float kMixScale = 0.35355338f;  // 1/sqrt(8) makes the Hadamard mix lossless
constexpr float kModulationHz = 0.31f;
constexpr float kModulationDepthSamples = 5.0f;
// The share of the remaining distance covered per sample: about 63 percent of a change is done
// after 500 samples, roughly 11 ms at 44100 Hz.
constexpr float kWetGlide = 0.002f;
constexpr float kOutputGain = 2.2f;

// For x >= 0, where truncation is the floor.
float fraction(float x) { return x - static_cast<float>(static_cast<int32_t>(x)); }

// A parabolic approximation of a sine over one cycle of t in [-1, 1].
float parabolicSine(float t) { return 4.0f * t * (1.0f - std::fabs(t)); }

}  // namespace

// Keeps the buffer when the length is unchanged. Otherwise the old one is freed first and the
// length set to 0, so a failed allocation leaves an empty diffuser and returns false.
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

void AllpassDiffuser::clear() {
    if (buffer_) {
        std::fill(buffer_.get(), buffer_.get() + length_, 0.0f);
    }
    position_ = 0;
}

// Returns false if any buffer could not be allocated; the &= form still attempts every remaining
// one.
bool ReverbSection::prepare(float sampleRate) {
    sampleRate_ = sampleRate;
    const float rateScale = sampleRate / kReferenceRate;
    const int longestPreDelay = static_cast<int>(std::floor(kMaxPreDelaySeconds * sampleRate));
    bool allocated = preDelay_.allocate(longestPreDelay + 10);
    preDelayMax_ = longestPreDelay + 8;
    for (int i = 0; i < kDiffuserCount; ++i) {
        allocated &= diffusers_[i].allocate(static_cast<int>(std::floor(rateScale * static_cast<float>(kDiffuserBase[i]))) + 1);
    }
    for (int i = 0; i < kLineCount; ++i) {
        const int h = static_cast<int>(std::floor(rateScale * static_cast<float>(kLineBase[i]) * kLineHeadroom));
        allocated &= lines_[i].allocate(h + 18);
        lineMaxDelay_[i] = h + 16;
    }
    // With both flags down, the reset below skips the buffer sweeps; allocate has already cleared
    // the diffusers.
    networkDirty_ = false;
    diffusersDirty_ = false;
    reset();
    return allocated;
}

// The damping states are cleared every time, the large buffers only if process has run since the
// last clear. The diffusers are left to reset.
void ReverbSection::clearNetwork() {
    if (networkDirty_) {
        for (DelayLine& line : lines_) {
            line.clear();
        }
        preDelay_.clear();
        networkDirty_ = false;
    }
    std::fill(std::begin(damping_), std::end(damping_), 0.0f);
}

// Leaves the wet level at 0, so the next block fades the reverb in from the dry signal.
void ReverbSection::reset() {
    clearNetwork();
    if (diffusersDirty_) {
        for (AllpassDiffuser& d : diffusers_) {
            d.clear();
        }
        diffusersDirty_ = false;
    }
    phase_ = 0.0f;
    wet_ = 0.0f;
}

// Begins with empty lines but with the wet level already at its target, so no glide is heard.
// Diffuser contents and modulation phase carry on.
void ReverbSection::start(const SpaceSettings& settings) {
    clearNetwork();
    wet_ = settings.reverbWet;
}

float ReverbSection::nominalLineLength(int line, float size) const {
    const float scale = 0.68f * (std::clamp(size, 0.0f, 1.0f) + 0.5f) * (sampleRate_ / kReferenceRate);
    return std::min(scale * static_cast<float>(kLineBase[line]), static_cast<float>(lineMaxDelay_[line] - 2));
}

void ReverbSection::process(float* left, float* right, int numFrames, const SpaceSettings& settings) {
    if (numFrames <= 0) {
        return;
    }
    networkDirty_ = true;
    diffusersDirty_ = true;

    float length[kLineCount];
    float lineGain[kLineCount];
    float maxDelay[kLineCount];
    // With a decay of 2 s at 44100 Hz this is 88200 samples. A line of 882 samples then gets a
    // gain of 10^-0.03, about 0.933, and 100 passes through it multiply to 0.001, which is -60 dB.
    // The lower clamp also prevents a division by zero.
    const float decaySamples = std::clamp(settings.reverbDecaySeconds, 0.1f, 30.0f) * sampleRate_;
    for (int i = 0; i < kLineCount; ++i) {
        length[i] = nominalLineLength(i, settings.reverbSize);
        // Every line loses 60 dB over the decay time, whatever its length.
        lineGain[i] = std::pow(10.0f, -3.0f * length[i] / decaySamples);
        maxDelay[i] = static_cast<float>(lineMaxDelay_[i]);
    }
    const float dampingCoefficient =
        dsp::onePoleCoefficientForHz(std::clamp(settings.reverbDampingHz, 500.0f, 18000.0f), sampleRate_);
    const float preDelaySamples = std::max(dsp::msToSamples(std::clamp(settings.reverbPreDelayMs, 0.0f, 250.0f), sampleRate_), 1.0f);
    const float preDelayRead = std::min(preDelaySamples, static_cast<float>(preDelayMax_));
    const float phaseStep = kModulationHz / sampleRate_;
    const float wetTarget = settings.reverbWet;

    float damping[kLineCount];
    std::copy(std::begin(damping_), std::end(damping_), damping);
    float* lineData[kLineCount];
    uint32_t lineMask[kLineCount];
    uint32_t linePosition[kLineCount];
    // The loop works on raw pointers and local positions, so the positions have to be handed back
    // after the block.
    for (int i = 0; i < kLineCount; ++i) {
        lineData[i] = lines_[i].data();
        lineMask[i] = lines_[i].mask();
        linePosition[i] = lines_[i].writePosition();
    }
    float phase = phase_;
    float wet = wet_;
    for (int n = 0; n < numFrames; ++n) {
        // Both inputs are kept because the buffers are overwritten in place and the crossfade
        // still needs the dry samples.
        const float inLeft = left[n];
        const float inRight = right[n];

        preDelay_.write((inLeft + inRight) * 0.5f);
        float diffused = preDelay_.read(preDelayRead);
        for (AllpassDiffuser& d : diffusers_) {
            diffused = d.process(diffused, kDiffusion);
        }
        const float x = kNetworkInputGain * diffused;

        // The phase stays in [0, 1), which fraction needs because it truncates instead of rounding
        // down.
        phase = fraction(phase + phaseStep);
        // Maps the phase to the sine's range of -1 to 1. A phase of 0.25 gives t = 0.5 and a sine
        // of 1, so the delay shifts by the full 5 samples.
        const float p1 = kModulationDepthSamples * parabolicSine(1.0f - 2.0f * phase);
        // A second sweep about a third of a cycle ahead, so the line pairs do not move together.
        const float p2 = kModulationDepthSamples * parabolicSine(1.0f - 2.0f * fraction(phase + 0.33f));
        const float offset[4] = {p2, p1, -p2, -p1};

        float tap[kLineCount];
        for (int i = 0; i < kLineCount; ++i) {
            const float delay = std::clamp(length[i] + offset[i & 3], 1.0f, maxDelay[i]);
            tap[i] = DelayLine::readInterpolated(lineData[i], lineMask[i], linePosition[i], delay);
        }
        float y[kLineCount];
        for (int i = 0; i < kLineCount; ++i) {
            damping[i] = flushTiny(damping[i] + dampingCoefficient * (tap[i] - damping[i]));
            y[i] = lineGain[i] * damping[i];
        }
        // Left uses the even lines and right the odd ones, which makes the mono input come out as
        // stereo. It has to precede hadamard8, which replaces y.
        const float outLeft = 0.5f * (y[0] - y[2] + y[4] - y[6]);
        const float outRight = 0.5f * (y[1] - y[3] + y[5] - y[7]);

        hadamard8(y);
        float written[kLineCount];
        for (int j = 0; j < kLineCount; ++j) {
            // The mixed feedback and the signed input are saturated together, which bounds what
            // circulates in the lines.
            written[j] = rationalTanh(kMixScale * y[j] + kInputSign[j] * x);
        }
        for (int j = 0; j < kLineCount; ++j) {
            lineData[j][linePosition[j]] = written[j];
            linePosition[j] = (linePosition[j] + 1) & lineMask[j];
        }

        wet = wet + (wetTarget - wet) * kWetGlide;
        // A plain crossfade: a wet level of 0 returns the input and 1 leaves only the reverb,
        // raised by 2.2.
        left[n] = inLeft + wet * (kOutputGain * outLeft - inLeft);
        right[n] = inRight + wet * (kOutputGain * outRight - inRight);
    }
    for (int i = 0; i < kLineCount; ++i) {
        lines_[i].setWritePosition(linePosition[i]);
    }
    std::copy(std::begin(damping), std::end(damping), damping_);
    phase_ = phase;
    wet_ = wet;
}

}  // namespace spoolcraft
