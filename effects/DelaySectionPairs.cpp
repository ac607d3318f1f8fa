// The delay's two feedback paths as the lanes of pairs. A SIMD file (spoolcraft_simd_sources):
// on 32-bit ARM it is compiled for NEON and runs only where the processor has it, so its
// loop lives in an anonymous namespace and every shared inline helper it uses is ISA-tagged
// (dsp/IsaNamespace.h) or inlined.
#include <algorithm>

#include "dsp/FloatPair.h"
#include "effects/DelaySection.h"
#include "effects/FlushTiny.h"
#include "effects/RationalTanh.h"

namespace spoolcraft {

namespace {

struct PairsState {
    DelayLine* lines;
    DelayFeedbackPath* paths;
    float& delaySamples;
    float& mix;
    float maxDelay;
};

template <bool kBell>
void runPairs(const PairsState& state, float* left, float* right, int numFrames, const DelayBlockValues& v) {
    DelayLine& lineLeft = state.lines[0];
    DelayLine& lineRight = state.lines[1];
    const float maxDelay = state.maxDelay;
    const float c = v.crossfeed;
    // Lane 0 is the left path, lane 1 the right one.
    const dsp::FloatPair fromLeft = {1.0f - c, c};
    const dsp::FloatPair fromRight = {c, 1.0f - c};
    dsp::FloatPair highpassState = {state.paths[0].highpassState, state.paths[1].highpassState};
    dsp::FloatPair lowpassState = {state.paths[0].lowpassState, state.paths[1].lowpassState};
    BiquadPair bell(state.paths[0].bell, state.paths[1].bell);
    float d = state.delaySamples;
    float m = state.mix;
    for (int i = 0; i < numFrames; ++i) {
        d = d + (v.targetDelaySamples - d) * kDelayGlide;
        const float delayLeft = std::clamp(v.leftFactor * d, 1.0f, maxDelay);
        const float delayRight = std::clamp(v.rightFactor * d, 1.0f, maxDelay);
        const float tapLeft = lineLeft.read(delayLeft);
        const float tapRight = lineRight.read(delayRight);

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
        lineLeft.write(inLeft + v.feedback * saturated[0]);
        lineRight.write((1.0f - c) * inRight + v.feedback * saturated[1]);

        m = m + (v.mix - m) * kDelayMixGlide;
        left[i] = inLeft + m * (tapLeft - inLeft);
        right[i] = inRight + m * (tapRight - inRight);
    }
    for (int k = 0; k < 2; ++k) {
        state.paths[k].highpassState = highpassState[k];
        state.paths[k].lowpassState = lowpassState[k];
    }
    bell.storeTo(state.paths[0].bell, state.paths[1].bell);
    state.delaySamples = d;
    state.mix = m;
}

}  // namespace

void DelaySection::processFramesPairs(float* left, float* right, int numFrames, const DelayBlockValues& v, bool bell) {
    const PairsState state{lines_, paths_, delaySamples_, mix_, static_cast<float>(maxDelaySamples_)};
    if (bell) {
        runPairs<true>(state, left, right, numFrames, v);
    } else {
        runPairs<false>(state, left, right, numFrames, v);
    }
}

}  // namespace spoolcraft
