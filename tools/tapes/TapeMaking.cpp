/*
 * Turns float samples into a 16-bit tape with its loop, and models how a looping voice reads it.
 * makeTape finds the loop on the untouched samples, shapes a copy when the loop is matched,
 * converts it, and only then measures the seam, so the figure includes shaping and rounding.
 * seamMeasure walks the loop through loopReadAt, and noteLineFor writes the chosen points as text.
 */
#include "tools/tapes/TapeMaking.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace spoolcraft::tools {

namespace {

constexpr int32_t kSeamContext = 2048;  // frames measured on either side of the crossfade

double tapeAt(std::span<const int16_t> tape, int64_t i) {
    return static_cast<double>(
        tape[static_cast<size_t>(std::clamp<int64_t>(i, 0, static_cast<int64_t>(tape.size()) - 1))]);
}

}  // namespace

int16_t tapeSampleOf(float value) {
    // Rounding a NaN or infinity to an integer has no defined result, so these become silence.
    if (!std::isfinite(value)) return 0;
    return static_cast<int16_t>(std::clamp(std::lround(static_cast<double>(value) * 32767.0), -32768L, 32767L));
}

MadeTape makeTape(std::span<const float> samples, const LoopSearch& search) {
    MadeTape tape;
    tape.loop = findLoop(samples, search);
    std::vector<float> shaped(samples.begin(), samples.end());
    if (tape.loop.found && tape.loop.matched) {
        const LoopPoints& p = tape.loop.points;
        const int32_t fadeStart = p.loopEnd - p.crossfade;
        for (int32_t i = fadeStart; i < p.loopEnd; ++i) {
            const double t = static_cast<double>(i - fadeStart) / p.crossfade * (std::numbers::pi / 2.0);
            // The gain falls from 1 towards 0. Halfway it is tan(22.5°) = 0.414, which the voice's
            // cosine of 0.707 turns into 0.293, exactly 1 - sin 45°.
            shaped[static_cast<size_t>(i)] *= static_cast<float>(std::tan(std::numbers::pi / 4.0 - t / 2.0));
        }
        shaped.resize(static_cast<size_t>(p.loopEnd + kLoopEndGuardSamples));
        std::fill(shaped.begin() + p.loopEnd, shaped.end(), 0.0f);
        tape.crossfadeShaped = true;
    }
    tape.samples.resize(shaped.size());
    for (size_t i = 0; i < shaped.size(); ++i) {
        if (std::fabs(shaped[i]) >= 1.0f) ++tape.clippedSamples;  // at or beyond full scale, as the checker counts
        tape.samples[i] = tapeSampleOf(shaped[i]);
    }
    if (tape.loop.found) tape.seam = seamMeasure(tape.samples, tape.loop.points);
    return tape;
}

double loopReadAt(std::span<const int16_t> tape, const LoopPoints& loop, int64_t p) {
    const int64_t fadeStart = loop.loopEnd - loop.crossfade;
    if (p < fadeStart) return tapeAt(tape, p);
    // With loopEnd 1000, length 400 and crossfade 100, position 950 mixes samples 950 and 550 at
    // 0.707 each, and position 1000 reads sample 600. A crossfade of 0 never reaches the division
    // below.
    if (p >= loop.loopEnd) return tapeAt(tape, p - loop.loopLength);
    const double t = static_cast<double>(p - fadeStart) / loop.crossfade * (std::numbers::pi / 2.0);
    return std::cos(t) * tapeAt(tape, p) + std::sin(t) * tapeAt(tape, p - loop.loopLength);
}

double seamMeasure(std::span<const int16_t> tape, const LoopPoints& loop) {
    double tapeStep = 0.0;
    for (size_t i = 1; i < tape.size(); ++i)
        tapeStep = std::max(
            tapeStep, std::fabs(tapeAt(tape, static_cast<int64_t>(i)) - tapeAt(tape, static_cast<int64_t>(i) - 1)));
    // A constant tape has no step to compare with, and without a loop or crossfade there is no
    // seam to measure.
    if (tapeStep <= 0.0 || loop.loopLength <= 0 || loop.crossfade <= 0) return 0.0;
    const int64_t fadeStart = loop.loopEnd - loop.crossfade;
    double seamStep = 0.0;
    double previous = loopReadAt(tape, loop, fadeStart - kSeamContext);
    for (int64_t p = fadeStart - kSeamContext + 1; p < loop.loopEnd + kSeamContext; ++p) {
        const double y = loopReadAt(tape, loop, p);
        seamStep = std::max(seamStep, std::fabs(y - previous));
        previous = y;
    }
    return seamStep / tapeStep;
}

std::string noteLineFor(int key, const MadeTape& tape) {
    const LoopPoints points = tape.loop.found
                                  ? tape.loop.points
                                  : LoopPoints{static_cast<int32_t>(tape.samples.size()) - kLoopEndGuardSamples, 0, 0};
    return "note " + std::to_string(key) + " " + std::to_string(points.loopEnd) + " " +
           std::to_string(points.loopLength) + " " + std::to_string(points.crossfade) + " 1.0\n";
}

}  // namespace spoolcraft::tools
