#include "effects/limiter/LookaheadLimiter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/OnePole.h"
#include "dsp/Units.h"
#include "effects/common/RestState.h"

namespace spoolcraft {

void LookaheadLimiter::prepare(float sampleRate, float ceiling, float releaseMs, dsp::SimdPath path) {
    kernels_ = chainKernelsFor(path);
    ceiling_ = ceiling;
    releaseCoefficient_ = dsp::onePoleCoefficient(dsp::msToSamples(releaseMs, sampleRate));
    reset();
}

void LookaheadLimiter::reset() {
    gain_ = 1.0f;
    windowSum_ = static_cast<float>(kWindow);
    std::fill(std::begin(delayLeft_), std::end(delayLeft_), 0.0f);
    std::fill(std::begin(delayRight_), std::end(delayRight_), 0.0f);
    std::fill(std::begin(windowMinima_), std::end(windowMinima_), 1.0f);
    std::fill(std::begin(delayedRequired_), std::end(delayedRequired_), 1.0f);
    position_ = 0;
    unlimitedRun_ = 0;
    // An empty queue stands for a window of required gains that are all 1: any new entry
    // is at most 1 and would push those out anyway.
    queueFront_ = 0;
    queueBack_ = 0;
    frame_ = 0;
    delaysZero_ = true;
    outputWithinCeiling_ = true;
}

namespace {

constexpr float kInverseWindow = 0.020833334f;

float nextGain(float gain, float windowSum, float release) {
    return std::min(windowSum * kInverseWindow, gain + (1.0f - gain) * release);
}

}  // namespace

bool LookaheadLimiter::settle() {
    if (!delaysZero_) {
        const float peak = std::max(peakMagnitude(delayLeft_, kWindow), peakMagnitude(delayRight_, kWindow));
        if (unlimitedRun_ == kWindow && peak < kRestMagnitude) {
            std::fill(std::begin(delayLeft_), std::end(delayLeft_), 0.0f);
            std::fill(std::begin(delayRight_), std::end(delayRight_), 0.0f);
            delaysZero_ = true;
        } else {
            delaysZero_ = peak == 0.0f;
        }
    }
    return atRest();
}

bool LookaheadLimiter::atRest() const {
    // With a window free of limiting the window sum is exactly 48, every window minimum and
    // required gain 1: silent input then changes nothing but the positions in rings of equal
    // values.
    return unlimitedRun_ == kWindow && delaysZero_ && nextGain(gain_, windowSum_, releaseCoefficient_) == gain_;
}

void LookaheadLimiter::process(float* left, float* right, int numFrames, float inputGain, bool flushTinyOutput) {
    delaysZero_ = delaysZero_ && numFrames <= 0;
    bool withinCeiling = true;
    for (int start = 0; start < numFrames; start += kStretchFrames) {
        const int n = std::min(kStretchFrames, numFrames - start);
        float* l = left + start;
        float* r = right + start;
        if (unlimitedRun_ == kWindow) {
            if (processUnlimited(l, r, n, inputGain, flushTinyOutput)) {
                continue;
            }
        } else if (inputGain != 1.0f) {
            kernels_.scale(l, l, n, inputGain);
            kernels_.scale(r, r, n, inputGain);
        }
        processGeneral(l, r, n);
        withinCeiling = false;
    }
    outputWithinCeiling_ = withinCeiling;
    // Only the short way folds the flush in.
    outputFlushed_ = flushTinyOutput && withinCeiling;
}

bool LookaheadLimiter::processUnlimited(float* left, float* right, int numFrames, float inputGain,
                                        bool flushTinyOutput) {
    // With a window free of limiting and no sample of the stretch above the ceiling, every
    // required gain, window minimum and delayed required gain is 1 and the window sum stays
    // exactly 48: the general loop would only glide the gain and delay the signal. The
    // stretch does exactly that, and the rings are left as the general loop would leave
    // them, with the write position moved to 0 (the rings of required gains and minima hold
    // only 1, so their position does not matter).
    float historyLeft[kWindow - 1 + kStretchFrames];
    float historyRight[kWindow - 1 + kStretchFrames];
    // The 47 delayed samples in the order they leave (slots position + 1 up to the end of
    // the ring, then from its start), then the stretch's scaled input, tested against the
    // ceiling as the general loop tests it (a NaN peak is not above).
    const int tail = kWindow - 1 - position_;
    std::copy(delayLeft_ + position_ + 1, delayLeft_ + kWindow, historyLeft);
    std::copy(delayRight_ + position_ + 1, delayRight_ + kWindow, historyRight);
    std::copy(delayLeft_, delayLeft_ + position_, historyLeft + tail);
    std::copy(delayRight_, delayRight_ + position_, historyRight + tail);
    float* inLeft = historyLeft + kWindow - 1;
    float* inRight = historyRight + kWindow - 1;
    if (kernels_.scaleCountingAbove(left, right, inLeft, inRight, numFrames, inputGain, ceiling_) > 0) {
        std::copy(inLeft, inLeft + numFrames, left);
        std::copy(inRight, inRight + numFrames, right);
        return false;
    }

    float gain = gain_;
    const float next = nextGain(gain, static_cast<float>(kWindow), releaseCoefficient_);
    if (next == gain) {
        // The gain has come to rest: one factor for the stretch.
        const auto scale = flushTinyOutput ? kernels_.scaleFlushing : kernels_.scale;
        scale(historyLeft, left, numFrames, gain);
        scale(historyRight, right, numFrames, gain);
    } else {
        for (int i = 0; i < numFrames; ++i) {
            gain = nextGain(gain, static_cast<float>(kWindow), releaseCoefficient_);
            left[i] = historyLeft[i] * gain;
            right[i] = historyRight[i] * gain;
        }
        gain_ = gain;
        if (flushTinyOutput) {
            kernels_.scaleFlushing(left, left, numFrames, 1.0f);
            kernels_.scaleFlushing(right, right, numFrames, 1.0f);
        }
    }
    // Slot s holds the input of 48 - s frames ago, as after the general loop at position 0.
    std::copy(historyLeft + numFrames - 1, historyLeft + numFrames - 1 + kWindow, delayLeft_);
    std::copy(historyRight + numFrames - 1, historyRight + numFrames - 1 + kWindow, delayRight_);
    position_ = 0;
    // The general loop would leave one queue entry: a required gain of 1 at the last frame.
    frame_ += static_cast<uint32_t>(numFrames);
    queue_[(queueBack_ - 1) & kQueueMask] = {1.0f, frame_ - 1};
    queueFront_ = queueBack_ - 1;
    return true;
}

void LookaheadLimiter::processGeneral(float* left, float* right, int numFrames) {
    const float ceiling = ceiling_;
    const float release = releaseCoefficient_;
    float gain = gain_;
    float windowSum = windowSum_;
    int p = position_;
    uint32_t front = queueFront_;
    uint32_t back = queueBack_;
    uint32_t frame = frame_;
    int unlimitedRun = unlimitedRun_;
    for (int i = 0; i < numFrames; ++i) {
        const float inLeft = left[i];
        const float inRight = right[i];
        const float peak = std::max(std::fabs(inLeft), std::fabs(inRight));
        const float required = peak > ceiling ? ceiling / peak : 1.0f;

        while (back != front && queue_[(back - 1) & kQueueMask].requiredGain >= required) {
            --back;
        }
        queue_[back & kQueueMask] = {required, frame};
        ++back;
        while (frame - queue_[front & kQueueMask].frame >= static_cast<uint32_t>(kWindow)) {
            ++front;
        }
        const float windowMinimum = queue_[front & kQueueMask].requiredGain;
        ++frame;

        windowSum = windowSum + windowMinimum - windowMinima_[p];
        windowMinima_[p] = windowMinimum;
        unlimitedRun = windowMinimum == 1.0f ? std::min(unlimitedRun + 1, kWindow) : 0;
        if (unlimitedRun == kWindow) {
            windowSum = static_cast<float>(kWindow);
        }
        const int q = p + 1 == kWindow ? 0 : p + 1;
        gain = nextGain(gain, windowSum, release);
        const float outputGain = std::min(gain, delayedRequired_[q]);
        left[i] = delayLeft_[q] * outputGain;
        right[i] = delayRight_[q] * outputGain;
        delayLeft_[p] = inLeft;
        delayRight_[p] = inRight;
        delayedRequired_[p] = required;
        p = q;
    }
    gain_ = gain;
    windowSum_ = windowSum;
    position_ = p;
    queueFront_ = front;
    queueBack_ = back;
    frame_ = frame;
    unlimitedRun_ = unlimitedRun;
}

}  // namespace spoolcraft
