/*
 * Runs the delay, then the reverb, then a clip over the same two buffers in place. The two WasOn
 * flags record which sections the last process call ran: a section switched on since then is
 * started afresh, and settle and atRest consult only sections that were on. If either section
 * fails to prepare, process leaves the audio untouched and the engine reports itself at rest.
 */
#include "effects/space/SpaceEngine.h"

namespace spoolcraft {

void SpaceEngine::prepare(float sampleRate, dsp::SimdPath path) {
    kernels_ = spaceKernelsFor(path);
    const bool delayReady = delay_.prepare(sampleRate, path);
    const bool reverbReady = reverb_.prepare(sampleRate, path);
    prepared_ = delayReady && reverbReady;
    reset();
}

void SpaceEngine::reset() {
    delay_.reset();
    reverb_.reset();
    delayWasOn_ = false;
    reverbWasOn_ = false;
}

bool SpaceEngine::settle(int numFrames) {
    if (!prepared_) {
        return true;
    }
    // Both results are taken before they are combined, so a delay still ringing does not keep the
    // reverb from counting its quiet frames.
    const bool delayRests = !delayWasOn_ || delay_.settle(numFrames);
    const bool reverbRests = !reverbWasOn_ || reverb_.settle(numFrames);
    return delayRests && reverbRests;
}

void SpaceEngine::wake() {
    delay_.wake();
    reverb_.wake();
}

bool SpaceEngine::atRest(const SpaceSettings& settings) const {
    if (!prepared_) {
        return true;
    }
    // A pending switch needs a process call to start the section or drop its flag.
    if (settings.delayOn != delayWasOn_ || settings.reverbOn != reverbWasOn_) {
        return false;
    }
    return (!delayWasOn_ || delay_.atRest(settings)) && (!reverbWasOn_ || reverb_.atRest(settings));
}

void SpaceEngine::process(float* left, float* right, int numFrames, const SpaceSettings& settings) {
    if (!prepared_ || (!settings.delayOn && !settings.reverbOn)) {
        delayWasOn_ = false;
        reverbWasOn_ = false;
        return;
    }
    if (settings.delayOn && !delayWasOn_) {
        delay_.start(settings);
    }
    if (settings.reverbOn && !reverbWasOn_) {
        reverb_.start(settings);
    }
    delayWasOn_ = settings.delayOn;
    reverbWasOn_ = settings.reverbOn;

    // Each section runs over the whole block in turn; per sample the order is the same:
    // delay, reverb, clip.
    if (settings.delayOn) {
        delay_.process(left, right, numFrames, settings);
    }
    if (settings.reverbOn) {
        reverb_.process(left, right, numFrames, settings);
    }
    kernels_.clip(left, numFrames);
    kernels_.clip(right, numFrames);
}

}  // namespace spoolcraft
