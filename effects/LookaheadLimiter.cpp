/*
 * Delays the stereo signal by 47 samples so that the gain can come down before a peak leaves the
 * delay. Each frame's required gain enters a queue that yields the minimum over the last 48
 * frames, and the average of the last 48 such minima forms a smooth downward ramp. nextGain
 * follows that ramp down at once and recovers at the release rate. Ring positions, queue and
 * running sum carry over between blocks, while settle and atRest tell whether silent input could
 * still change anything.
 */
#include "effects/LookaheadLimiter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/OnePole.h"
#include "dsp/Units.h"
#include "effects/RestState.h"

namespace spoolcraft {

void LookaheadLimiter::prepare(float sampleRate, float ceiling, float releaseMs) {
    ceiling_ = ceiling;
    releaseCoefficient_ = dsp::onePoleCoefficient(dsp::msToSamples(releaseMs, sampleRate));
    reset();
}

void LookaheadLimiter::reset() {
    gain_ = 1.0f;
    // Has to equal the sum of windowMinima_, filled with 1 below, because process only ever
    // adjusts it by differences.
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
}

namespace {

constexpr float kInverseWindow = 0.020833334f;

// The average caps the gain, so it falls as fast as the ramp does. Otherwise it closes a fixed
// share of the distance to 1: from 0.5 with a release of 0.01 it moves to 0.505.
float nextGain(float gain, float windowSum, float release) {
    return std::min(windowSum * kInverseWindow, gain + (1.0f - gain) * release);
}

}  // namespace

// Replaces a negligible remainder in the delay lines with exact zeros, but only once a whole
// window has passed without limiting. Otherwise it just records whether the lines are already
// zero.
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

void LookaheadLimiter::process(float* left, float* right, int numFrames) {
    // Any processed frame may put signal into the delay lines, so the flag survives only an empty
    // block.
    delaysZero_ = delaysZero_ && numFrames <= 0;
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
        // With a ceiling of 0.9 a peak of 1.8 requires a gain of 0.5. Both channels share the
        // louder one's gain, which keeps the stereo balance.
        const float required = peak > ceiling ? ceiling / peak : 1.0f;

        // An older entry that is no lower than the new one expires first and can never be the
        // minimum again. Dropping it keeps the gains rising from front to back: 0.5, 0.8, 0.9
        // followed by 0.7 leaves 0.5, 0.7.
        while (back != front && queue_[(back - 1) & kQueueMask].requiredGain >= required) {
            --back;
        }
        queue_[back & kQueueMask] = {required, frame};
        ++back;
        // The unsigned difference gives the right age even after the frame counter wraps. The
        // entry just added has age 0, so the loop stops before the queue is empty.
        while (frame - queue_[front & kQueueMask].frame >= static_cast<uint32_t>(kWindow)) {
            ++front;
        }
        const float windowMinimum = queue_[front & kQueueMask].requiredGain;
        ++frame;

        windowSum = windowSum + windowMinimum - windowMinima_[p];
        windowMinima_[p] = windowMinimum;
        unlimitedRun = windowMinimum == 1.0f ? std::min(unlimitedRun + 1, kWindow) : 0;
        // A window of 48 minima equal to 1 sums to exactly 48, so this removes rounding error
        // gathered by the running sum.
        if (unlimitedRun == kWindow) {
            windowSum = static_cast<float>(kWindow);
        }
        // The slot after p is the oldest, written 47 frames ago and due to be overwritten next.
        const int q = p + 1 == kWindow ? 0 : p + 1;
        gain = nextGain(gain, windowSum, release);
        // When a peak leaves the delay, all 48 minima in the sum are at or below its required
        // gain, so the average is too. The cap covers rounding in that sum.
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
