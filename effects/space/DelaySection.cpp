/*
 * Runs a stereo delay whose two lines feed back through high-pass, low-pass, optional bell and
 * saturation, with crossfeed between the sides. For each block, process turns the settings into
 * block values, has the lines zero the stale samples it may read, and then picks a loop: the
 * kernel for steady blocks, else the plain or paired form chosen in prepare. The loops share the
 * lines, the path states and the gliding tap time and mix, so one block can continue where another
 * loop left off. prepare has to come first; settle takes the length of the block just processed
 * and clears the signal once it has faded.
 */
#include "effects/space/DelaySection.h"

#include <algorithm>
#include <cmath>

#include "dsp/FlushTiny.h"
#include "dsp/OnePole.h"
#include "dsp/RationalTanh.h"
#include "dsp/SafeConversion.h"
#include "dsp/Units.h"
#include "effects/common/RestState.h"
#include "effects/filters/BiquadDesign.h"
#include "effects/space/DelayKernels.h"

namespace spoolcraft {

namespace {

// Below 1, so the saturated value, which stays within about 1 in size, returns to a line at no
// more than about 0.92.
constexpr float kMaxFeedback = 0.92f;
constexpr float kBellScale = 0.3f;
constexpr float kBellDivisor = 6.0f;
// Per-sample glides: the tap time moves slowly enough to bend the repeats' pitch smoothly.
constexpr float kDelayGlide = 0.0008f;
// Each frame closes this share of the remaining gap: after 500 frames about 37 % of a mix change
// is still to go.
constexpr float kMixGlide = 0.002f;

// A side's tap time: its share of the delay, at least a sample and no more than the line holds.
float tapDelaySamples(float factor, float delaySamples, float maxDelaySamples) {
    // The lower bound matters because distance 1 is the newest sample; at 0 the read would land on
    // the slot about to be overwritten, the oldest one. A factor of 0.25 on a delay of 2 gives 0.5
    // and is raised to 1.
    return std::clamp(factor * delaySamples, 1.0f, maxDelaySamples);
}

}  // namespace

// Chooses the loops for the path, sizes both lines and resets. A false result means a line has no
// memory; process reads the lines without testing for that, so the caller has to heed it.
bool DelaySection::prepare(float sampleRate, dsp::SimdPath path) {
    kernels_ = delayKernelsFor(path);
    form_ = dsp::pairsPay(path) ? &DelaySection::processPairs : &DelaySection::processPlain;
    sampleRate_ = sampleRate;
    // Capped like the lines themselves, so that no rate overflows the conversion or the sums.
    const int longest = std::clamp(dsp::saturatingFloor(kMaxDelaySeconds * sampleRate), 0, DelayLine::kMaxCapacity);
    // An interpolated read also takes the sample one further back, so the longest tap, longest +
    // 8, reaches longest + 9 behind the write position. The longest + 10 samples asked for below
    // cover that.
    maxDelaySamples_ = longest + 8;
    bool allocated = true;
    for (DelayLine& line : lines_) {
        // The non-short-circuit form makes both lines allocate even when the first one fails.
        allocated &= line.allocate(longest + 10);
    }
    // The bell design depends on the sample rate too, but the cache compares only the frequency.
    // An impossible frequency forces a new design at the next block.
    bellFrequencyCache_ = -1.0f;
    // allocate has just zeroed the lines, so reset need not mark them for lazy clearing.
    dirty_ = false;
    reset();
    return allocated;
}

// Silences lines and filters but leaves the glides alone. Only lines that process has touched
// since the last clear are marked stale, and their zeroing is spread over later blocks by
// prepareLineReads.
void DelaySection::clearSignal() {
    if (dirty_) {
        for (DelayLine& line : lines_) {
            line.clearLazily();
        }
        dirty_ = false;
    }
    for (DelayFeedbackPath& p : paths_) {
        p.highpassState = 0.0f;
        p.lowpassState = 0.0f;
        p.bell.reset();
    }
}

// The glides go back to 0, so the next block sweeps the tap time and fades the mix up from there;
// start is the variant that begins at the targets.
void DelaySection::reset() {
    clearSignal();
    quietFrames_ = 0;
    resting_ = true;
    delaySamples_ = 0.0f;
    mix_ = 0.0f;
}

// Held between 2 samples and two below the longest tap, before the side factors are applied.
float DelaySection::targetDelaySamples(const SpaceSettings& settings) const {
    const float target = dsp::msToSamples(settings.delayTimeMs, sampleRate_);
    return std::max(std::min(target, static_cast<float>(maxDelaySamples_ - 2)), 2.0f);
}

// Meant to follow a processed block of numFrames: it judges the newest samples in the lines, and
// counts quiet frames until no older sample can still be loud.
bool DelaySection::settle(int numFrames) {
    float peak = 0.0f;
    for (const DelayLine& line : lines_) {
        if (line.allocated()) {
            peak = std::max(peak, newestPeak(line.data(), line.mask(), line.writePosition(), numFrames));
        }
    }
    if (resting_ && peak == 0.0f) {
        return true;  // zero lines given zero input stay zero
    }
    // Any sample other than zero ends the rest, even one below the rest magnitude.
    resting_ = false;
    // A single louder block starts the count again. With lines of 65536 samples and blocks of 512
    // frames, 128 quiet blocks in a row are needed.
    quietFrames_ = peak < kRestMagnitude ? quietFrames_ + static_cast<uint32_t>(numFrames) : 0;
    float pathPeak = 0.0f;
    for (const DelayFeedbackPath& p : paths_) {
        // The filter states are checked apart from the lines, since they can hold energy that the
        // newest line samples do not show.
        pathPeak = std::max({pathPeak, std::fabs(p.highpassState), std::fabs(p.lowpassState), p.bell.statePeak()});
    }
    // A full capacity of quiet frames means every slot has been overwritten with a quiet sample.
    // Clearing then replaces the tiny remains with exact zeros, which the early return above
    // relies on.
    if (quietFrames_ >= lines_[0].capacity() && pathPeak < kRestMagnitude) {
        clearSignal();
        resting_ = true;
    }
    return resting_;
}

bool DelaySection::atRest(const SpaceSettings& settings) const {
    // Tries one glide step in the loops' own arithmetic instead of comparing with the target,
    // because rounding can stop a glide short. Near 12000 floats are about 0.001 apart, so a step
    // vanishes once the gap is under roughly 0.6 samples, and equality with the target would not
    // come. Keep this in line with the steps in the loops and the test in process.
    const float d = delaySamples_ + (targetDelaySamples(settings) - delaySamples_) * kDelayGlide;
    const float m = mix_ + (settings.delayMix - mix_) * kMixGlide;
    return resting_ && d == delaySamples_ && m == mix_;
}

// Gathers what stays constant over a block. It is not const: it refreshes the coefficient caches
// and may redesign the bell in both paths.
DelaySection::BlockValues DelaySection::blockValues(const SpaceSettings& settings) {
    BlockValues v;
    v.targetDelaySamples = targetDelaySamples(settings);
    // The ratio shortens one side only: -0.5 gives factors 0.5 and 1, 0.25 gives 1 and 0.75, and 0
    // leaves both at the full delay.
    v.leftFactor = 1.0f - std::max(-settings.delayRatio, 0.0f);
    v.rightFactor = 1.0f - std::max(settings.delayRatio, 0.0f);
    v.feedback = std::clamp(settings.feedback, 0.0f, kMaxFeedback);
    const auto coefficient = [](float hz, float rate) { return dsp::onePoleCoefficientForHz(hz, rate); };
    v.highpassCoefficient = highpassCoefficient_.of(settings.feedbackHighpassHz, sampleRate_, coefficient);
    v.lowpassCoefficient = lowpassCoefficient_.of(settings.feedbackLowpassHz, sampleRate_, coefficient);
    v.bellGain = kBellScale * settings.bellGain;
    if (settings.bellFrequencyHz != bellFrequencyCache_) {
        bellFrequencyCache_ = settings.bellFrequencyHz;
        ++bellDesignCount_;
        const BiquadCoefficients bell = designBandpass(settings.bellFrequencyHz, sampleRate_, kBellDivisor);
        // Only the coefficients are replaced; each path keeps its own filter state, so a frequency
        // change does not cut the ringing.
        paths_[0].bell.coefficients = bell;
        paths_[1].bell.coefficients = bell;
    }
    v.crossfeed = settings.crossfeed;
    v.mix = settings.delayMix;
    return v;
}

// Call it once per block, before any write, with the frame count the loop will run: the lines
// count these frames to know when the old samples are gone.
void DelaySection::prepareLineReads(int numFrames, const BlockValues& v) {
    // The tap time glides straight towards its target, within the block at most this far.
    const float d0 = delaySamples_;
    // n steps close 1 - (1 - 0.0008)^n of the gap, which is at most 0.0008 n. For 500 frames the
    // bound is 0.4 against a true 0.33, and from 1250 frames on it is the whole gap.
    // Overestimating only zeroes a little more.
    const float d1 = d0 + (v.targetDelaySamples - d0) * std::min(1.0f, static_cast<float>(numFrames) * kDelayGlide);
    const float maxDelay = static_cast<float>(maxDelaySamples_);
    const float factors[2] = {v.leftFactor, v.rightFactor};
    for (int k = 0; k < 2; ++k) {
        // A sample of margin on either side for the rounding of the glide.
        const float nearest = tapDelaySamples(factors[k], std::min(d0, d1), maxDelay) - 1.0f;
        const float farthest = tapDelaySamples(factors[k], std::max(d0, d1), maxDelay) + 1.0f;
        lines_[k].prepareReads(numFrames, std::max(nearest, 0.0f), farthest);
    }
}

// Begins from silence with tap time and mix already at their targets, so the first block neither
// bends the pitch nor fades in.
void DelaySection::start(const SpaceSettings& settings) {
    clearSignal();
    quietFrames_ = 0;
    resting_ = true;
    const BlockValues v = blockValues(settings);
    delaySamples_ = v.targetDelaySamples;
    mix_ = v.mix;
}

// The reference loop, one frame at a time. Bell and gliding are template parameters, so their
// tests are settled at compile time and not in each frame; processFramesPairs performs the same
// steps on both paths at once, and a change here belongs there and in the kernel too.
template <bool kBell, bool kGliding>
void DelaySection::processFrames(float* left, float* right, int numFrames, const BlockValues& v) {
    const float maxDelay = static_cast<float>(maxDelaySamples_);
    const float c = v.crossfeed;
    // The path states are worked on as local copies and have to be written back after the loop, as
    // do d and m.
    DelayFeedbackPath paths[2] = {paths_[0], paths_[1]};
    float d = delaySamples_;
    float m = mix_;
    // Landed glides stay where they are, and so do both tap times.
    float delayLeft = tapDelaySamples(v.leftFactor, d, maxDelay);
    float delayRight = tapDelaySamples(v.rightFactor, d, maxDelay);
    for (int i = 0; i < numFrames; ++i) {
        if constexpr (kGliding) {
            d = d + (v.targetDelaySamples - d) * kDelayGlide;
            delayLeft = tapDelaySamples(v.leftFactor, d, maxDelay);
            delayRight = tapDelaySamples(v.rightFactor, d, maxDelay);
        }
        // Reading comes before writing: distance 1 then means the sample written in the previous
        // frame.
        const float tapLeft = lines_[0].read(delayLeft);
        const float tapRight = lines_[1].read(delayRight);

        const float input[2] = {(1.0f - c) * tapLeft + c * tapRight, c * tapLeft + (1.0f - c) * tapRight};
        float saturated[2];
        for (int k = 0; k < 2; ++k) {
            DelayFeedbackPath& p = paths[k];
            p.highpassState = flushTiny(p.highpassState + v.highpassCoefficient * (input[k] - p.highpassState));
            const float highpassed = input[k] - p.highpassState;
            p.lowpassState = flushTiny(p.lowpassState + v.lowpassCoefficient * (highpassed - p.lowpassState));
            float value = p.lowpassState;
            if constexpr (kBell) {
                // The bell takes the high-passed signal, not the low-passed one, so its band is
                // added in parallel and is not dulled by the low-pass.
                value = value + v.bellGain * p.bell.process(highpassed);
            }
            saturated[k] = rationalTanh(value);
        }

        const float inLeft = left[i];
        const float inRight = right[i];
        lines_[0].write(inLeft + v.feedback * saturated[0]);
        // The right input is scaled by 1 - c while the left enters in full. At c = 1 the right
        // input stays out of its line and each tap feeds the opposite path, so a pulse from the
        // left alternates between the sides.
        lines_[1].write((1.0f - c) * inRight + v.feedback * saturated[1]);

        if constexpr (kGliding) {
            m = m + (v.mix - m) * kMixGlide;
        }
        // A crossfade from dry to tap: m = 0 leaves the input as it is, m = 1 gives the tap alone.
        left[i] = inLeft + m * (tapLeft - inLeft);
        right[i] = inRight + m * (tapRight - inRight);
    }
    paths_[0] = paths[0];
    paths_[1] = paths[1];
    delaySamples_ = d;
    mix_ = m;
}

template <bool kBell, bool kGliding>
void DelaySection::processFramesPairs(float* left, float* right, int numFrames, const BlockValues& v) {
    const float maxDelay = static_cast<float>(maxDelaySamples_);
    const float c = v.crossfeed;
    // Lane 0 is the left path, lane 1 the right one.
    const dsp::FloatPair fromLeft = {1.0f - c, c};
    // The tap weights by receiving path. With c = 0.25 lane 0 gets 0.75 of the left tap plus 0.25
    // of the right, and lane 1 the reverse.
    const dsp::FloatPair fromRight = {c, 1.0f - c};
    dsp::FloatPair highpassState = {paths_[0].highpassState, paths_[1].highpassState};
    dsp::FloatPair lowpassState = {paths_[0].lowpassState, paths_[1].lowpassState};
    BiquadPair bell(paths_[0].bell, paths_[1].bell);
    float d = delaySamples_;
    float m = mix_;
    float delayLeft = tapDelaySamples(v.leftFactor, d, maxDelay);
    float delayRight = tapDelaySamples(v.rightFactor, d, maxDelay);
    for (int i = 0; i < numFrames; ++i) {
        if constexpr (kGliding) {
            d = d + (v.targetDelaySamples - d) * kDelayGlide;
            delayLeft = tapDelaySamples(v.leftFactor, d, maxDelay);
            delayRight = tapDelaySamples(v.rightFactor, d, maxDelay);
        }
        const float tapLeft = lines_[0].read(delayLeft);
        const float tapRight = lines_[1].read(delayRight);

        const dsp::FloatPair input = fromLeft * tapLeft + fromRight * tapRight;
        highpassState = flushTiny(highpassState + v.highpassCoefficient * (input - highpassState));
        const dsp::FloatPair highpassed = input - highpassState;
        lowpassState = flushTiny(lowpassState + v.lowpassCoefficient * (highpassed - lowpassState));
        dsp::FloatPair value = lowpassState;
        if constexpr (kBell) {
            value = value + v.bellGain * bell.process(highpassed);
        }
        const dsp::FloatPair saturated = rationalTanh(value);

        const float inLeft = left[i];
        const float inRight = right[i];
        lines_[0].write(inLeft + v.feedback * saturated[0]);
        lines_[1].write((1.0f - c) * inRight + v.feedback * saturated[1]);

        if constexpr (kGliding) {
            m = m + (v.mix - m) * kMixGlide;
        }
        left[i] = inLeft + m * (tapLeft - inLeft);
        right[i] = inRight + m * (tapRight - inRight);
    }
    for (int k = 0; k < 2; ++k) {
        paths_[k].highpassState = highpassState[k];
        paths_[k].lowpassState = lowpassState[k];
    }
    // The bell states were loaded into the pair before the loop, so they go back here, unchanged
    // when kBell is false.
    bell.storeTo(paths_[0].bell, paths_[1].bell);
    delaySamples_ = d;
    mix_ = m;
}

// Needs a kernel in the table, landed glides and no bell, which process checks. It returns false
// before changing anything when a tap is too close, so the caller can still run the whole block
// another way.
bool DelaySection::processFramesKernel(float* left, float* right, int numFrames, const BlockValues& v) {
    // The tap times as processFrames holds them while the glides rest.
    const float maxDelay = static_cast<float>(maxDelaySamples_);
    const float delayLeft = tapDelaySamples(v.leftFactor, delaySamples_, maxDelay);
    const float delayRight = tapDelaySamples(v.rightFactor, delaySamples_, maxDelay);
    // Written as a negated test so that a NaN distance is turned away too. A delay of 4 with a
    // side factor of 0.75 gives a tap of 3 and is refused.
    if (!(delayLeft >= 4.0f && delayRight >= 4.0f)) {
        return false;
    }
    // One mask and one write position stand for both lines, which holds because they are allocated
    // with the same length and written in step.
    delaykernels::DelayRun run = {lines_[0].data(),
                                  lines_[1].data(),
                                  lines_[0].mask(),
                                  lines_[0].writePosition(),
                                  delayLeft,
                                  delayRight,
                                  v.crossfeed,
                                  v.feedback,
                                  v.highpassCoefficient,
                                  v.lowpassCoefficient,
                                  mix_,
                                  {paths_[0].highpassState, paths_[1].highpassState},
                                  {paths_[0].lowpassState, paths_[1].lowpassState}};
    const int done = kernels_.runSteadyFrames(run, left, right, numFrames);
    // States and write positions must be back in place before the scalar loop below, which starts
    // from them. For 10 frames the kernel runs 8 and the loop the last 2.
    for (int k = 0; k < 2; ++k) {
        paths_[k].highpassState = run.highpassState[k];
        paths_[k].lowpassState = run.lowpassState[k];
        lines_[k].setWritePosition(run.writePosition);
    }
    // The last few frames take the scalar loop, from the states the kernel left.
    processFrames<false, false>(left + done, right + done, numFrames - done, v);
    return true;
}

// Maps the block's two flags to one of four compiled loops; processPairs does the same for the
// paired form.
void DelaySection::processPlain(float* left, float* right, int numFrames, const BlockValues& v, bool bell,
                                bool gliding) {
    if (gliding) {
        bell ? processFrames<true, true>(left, right, numFrames, v)
             : processFrames<false, true>(left, right, numFrames, v);
    } else {
        bell ? processFrames<true, false>(left, right, numFrames, v)
             : processFrames<false, false>(left, right, numFrames, v);
    }
}

void DelaySection::processPairs(float* left, float* right, int numFrames, const BlockValues& v, bool bell,
                                bool gliding) {
    if (gliding) {
        bell ? processFramesPairs<true, true>(left, right, numFrames, v)
             : processFramesPairs<false, true>(left, right, numFrames, v);
    } else {
        bell ? processFramesPairs<true, false>(left, right, numFrames, v)
             : processFramesPairs<false, false>(left, right, numFrames, v);
    }
}

void DelaySection::process(float* left, float* right, int numFrames, const SpaceSettings& settings) {
    if (numFrames <= 0) {
        return;
    }
    const BlockValues v = blockValues(settings);
    // Set before the lines are written, so that a later clearSignal knows there is something to
    // clear.
    dirty_ = true;
    prepareLineReads(numFrames, v);
    const bool bell = v.bellGain > 0.0f;
    // Both glides landed: every step would leave the tap time and the mix as they are.
    const bool gliding = delaySamples_ + (v.targetDelaySamples - delaySamples_) * kDelayGlide != delaySamples_ ||
                         mix_ + (v.mix - mix_) * kMixGlide != mix_;
    // Landed glides without the bell take the table's kernel where it has one (ARM with
    // NEON) and both taps lie at least four samples back.
    if (kernels_.runSteadyFrames != nullptr && !gliding && !bell && processFramesKernel(left, right, numFrames, v)) {
        return;
    }
    (this->*form_)(left, right, numFrames, v, bell, gliding);
}

}  // namespace spoolcraft
