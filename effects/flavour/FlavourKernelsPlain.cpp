/*
 * Supplies the stage's draw and shaping functions in portable vector form and chooses which set a
 * SIMD path gets. flavourKernelsFor is the entry: on 32-bit ARM it hands paths other than Plain to
 * the NEON set, and otherwise it returns the functions defined here. Their shaping goes from
 * shapePlain through forFlavourVariant to one shapeLoops instantiation per combination of
 * switches. drawManyPlain has to fill the draws beforehand, in the frame layout that shapeLoops
 * indexes.
 */
#include "effects/flavour/FlavourKernels.h"

#include <cmath>
#include <cstdint>

#include "dsp/FloatPair.h"

namespace spoolcraft {

namespace {

// count draws of the generator, as count calls of draw() would give them and leave it. Four
// states advance side by side, each jumping four steps at a time (dsp::RandomGenerator's jumps).
void drawManyPlain(dsp::RandomGenerator& random, float* out, int count) {
    using Lanes = uint32_t __attribute__((vector_size(16)));
    using SignedLanes = int32_t __attribute__((vector_size(16)));
    using FloatLanes = float __attribute__((vector_size(16)));
    using dsp::RandomGenerator;
    constexpr uint32_t a4 = RandomGenerator::kJumpMultiplier[3];
    constexpr uint32_t c4 = RandomGenerator::kJumpIncrement[3];
    int i = 0;
    if (count >= 4) {
        const uint32_t s = random.state;
        Lanes states;
        // Lane k starts at the state after k + 1 draws, all four computed from the same s.
        for (int k = 0; k < 4; ++k)
            states[k] = RandomGenerator::kJumpMultiplier[k] * s + RandomGenerator::kJumpIncrement[k];
        for (; i + 4 <= count; i += 4) {
            // Reading the state as signed first puts the values on both sides of zero; converting
            // it unsigned would give no negative draws.
            const FloatLanes values = __builtin_convertvector(reinterpret_cast<SignedLanes>(states), FloatLanes);
            const FloatLanes scaled = values * dsp::RandomGenerator::kDrawScale;
            // A byte copy, because out + i need not be aligned to 16 bytes.
            __builtin_memcpy(out + i, &scaled, sizeof scaled);
            // Stores the state of the last value written before the lanes jump on, so that draw()
            // below carries on without a gap or a repeat.
            random.state = states[3];
            states = states * a4 + c4;
        }
    }
    for (; i < count; ++i) {
        out[i] = random.draw();
    }
}

// Both channels of a stretch, one channel at a time, where the loop vectorises.
template <bool kColour, bool kDrive, bool kHiss>
void shapeLoops(float* left, float* right, const float* filteredLeft, const float* filteredRight,
                const float* __restrict draws, int numFrames, const FlavourBlockValues& v) {
    constexpr int kDrawsPerFrame = (kColour ? 2 : 0) + (kHiss ? 2 : 0);
    constexpr int kHissOffset = kColour ? 2 : 0;
    float* const channel[2] = {left, right};
    const float* const filtered[2] = {filteredLeft, filteredRight};
    // The index c also picks the draw within a pair, 0 for left and 1 for right. The __restrict
    // pointers promise that a channel's samples overlap neither its filtered input nor the draws.
    for (int c = 0; c < 2; ++c) {
        float* __restrict x = channel[c];
        const float* __restrict y = filtered[c];
        for (int i = 0; i < numFrames; ++i) {
            float s = x[i];
            if constexpr (kColour) {
                const float t = v.preGain * y[i];
                // With colour and hiss on, frame 3 of the right channel uses draws[13] here and
                // draws[15] for its hiss.
                const float draw = draws[kDrawsPerFrame * i + c];
                const float wet = (t / (1.0f + std::fabs(t))) * v.saturationScale * v.outputScale + v.noise * draw;
                s = s + v.depth * (wet - s);
            }
            if constexpr (kDrive) {
                const float g = v.drive * s;
                s = (g / (1.0f + std::fabs(g))) / v.makeupDivisor;
            }
            if constexpr (kHiss) {
                s = s + draws[kDrawsPerFrame * i + kHissOffset + c] * v.hiss;
            }
            x[i] = s;
        }
    }
}

void shapePlain(float* left, float* right, const float* filteredLeft, const float* filteredRight, const float* draws,
                int numFrames, const FlavourBlockValues& v, bool colour, bool drive, bool hiss) {
    // The switches arrive as template arguments, so the inner loop has no branches on them.
    const auto run = [&]<bool kColour, bool kDrive, bool kHiss>() {
        shapeLoops<kColour, kDrive, kHiss>(left, right, filteredLeft, filteredRight, draws, numFrames, v);
    };
    forFlavourVariant(colour, drive, hiss, run);
}

}  // namespace

// The third value becomes the stretches flag, from which FlavourStage::prepare chooses between
// stretches and the frame loop.
FlavourKernels flavourKernelsPlain(dsp::SimdPath path) { return {drawManyPlain, shapePlain, dsp::pairsPay(path)}; }

FlavourKernels flavourKernelsFor(dsp::SimdPath path) {
#if SPOOLCRAFT_TARGET_ARM32
    if (path != dsp::SimdPath::Plain) {
        return flavourKernelsNeon();
    }
#endif
    return flavourKernelsPlain(path);
}

}  // namespace spoolcraft
