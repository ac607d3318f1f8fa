#include "tools/tapes/LoopFinder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace spoolcraft::tools {

namespace {

constexpr int32_t kEnvelopeBlock = 441;    // 10 ms
constexpr double kSoundingFraction = 0.3;  // of the peak level: blocks that count as sounding
constexpr double kSustainFraction = 0.8;   // of the sounding blocks' median: the sustained level
constexpr int32_t kSettleBlocks = 3;       // 30 ms more after the attack for it to settle
constexpr int kDecimation = 4;
constexpr int32_t kMatchWindow = 1024;  // full-rate samples compared in the coarse pass
constexpr int kRefinedCandidates = 8;
constexpr double kCoarseTolerance = 0.05;  // coarse peaks this close to the best are refined
constexpr int kEndCandidates = 2;

struct Sustain {
    int32_t start = 0;
    int32_t end = 0;
};

Sustain sustainedPart(std::span<const float> samples) {
    const auto blocks = static_cast<int32_t>(samples.size() / kEnvelopeBlock);
    std::vector<double> level(static_cast<size_t>(blocks));
    double peak = 0.0;
    for (int32_t b = 0; b < blocks; ++b) {
        double sum = 0.0;
        for (int32_t i = 0; i < kEnvelopeBlock; ++i) {
            const double x = samples[static_cast<size_t>(b * kEnvelopeBlock + i)];
            sum += x * x;
        }
        level[static_cast<size_t>(b)] = std::sqrt(sum / kEnvelopeBlock);
        peak = std::max(peak, level[static_cast<size_t>(b)]);
    }
    Sustain sustain;
    if (peak <= 0.0) return sustain;
    // The median of the sounding blocks is the level the note holds; a peak in the attack or
    // a slow tremolo does not move it much.
    std::vector<double> sounding;
    for (double l : level) {
        if (l >= kSoundingFraction * peak) sounding.push_back(l);
    }
    std::nth_element(sounding.begin(), sounding.begin() + static_cast<std::ptrdiff_t>(sounding.size() / 2),
                     sounding.end());
    const double held = sounding[sounding.size() / 2];
    int32_t first = 0;
    while (first < blocks && level[static_cast<size_t>(first)] < kSustainFraction * held) ++first;
    int32_t last = blocks - 1;
    while (last > first && level[static_cast<size_t>(last)] < kSustainFraction * held) --last;
    sustain.start = std::min(first + kSettleBlocks, last) * kEnvelopeBlock;
    sustain.end = (last + 1) * kEnvelopeBlock;
    return sustain;
}

// A low-passed copy at a quarter of the rate: a three-tap smoothing against aliasing, then
// every fourth sample. Coarse, but only candidates are chosen with it.
std::vector<float> decimated(std::span<const float> samples) {
    std::vector<float> out(samples.size() / kDecimation);
    for (size_t i = 0; i < out.size(); ++i) {
        double sum = 0.0;
        for (int k = 0; k < kDecimation; ++k) sum += samples[i * kDecimation + static_cast<size_t>(k)];
        out[i] = static_cast<float>(sum / kDecimation);
    }
    return out;
}

// Eight running sums the compiler can keep in vector lanes; the window is a multiple of 8.
double dotProduct(const float* a, const float* b, int32_t count) {
    float lanes[8] = {};
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int lane = 0; lane < 8; ++lane) lanes[lane] += a[i + lane] * b[i + lane];
    }
    double sum = 0.0;
    for (; i < count; ++i) sum += static_cast<double>(a[i]) * b[i];
    for (float lane : lanes) sum += lane;
    return sum;
}

struct Candidate {
    int32_t loopEnd = 0;
    int32_t loopLength = 0;
    double correlation = -2.0;
};

// The crossfade's two reads: the tape before the loop end, and the same stretch one loop
// earlier. Their correlation, lowered by the ratio of their levels, so that a loop whose
// ends differ in loudness scores below one whose ends match.
double crossfadeCorrelation(std::span<const float> samples, int32_t loopEnd, int32_t loopLength, int32_t crossfade) {
    const auto a = samples.subspan(static_cast<size_t>(loopEnd - crossfade), static_cast<size_t>(crossfade));
    const auto b =
        samples.subspan(static_cast<size_t>(loopEnd - loopLength - crossfade), static_cast<size_t>(crossfade));
    double aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    const double levelRatio = aa > 0.0 && bb > 0.0 ? std::sqrt(std::min(aa, bb) / std::max(aa, bb)) : 0.0;
    return normalisedCorrelation(a, b) * levelRatio;
}

// Every loop length from shortest to longest for one loop end, compared around the middle of
// the crossfade on the decimated copy; the best few local peaks, refined at full rate.
std::vector<Candidate> candidatesForEnd(std::span<const float> samples, std::span<const float> coarse, int32_t loopEnd,
                                        int32_t shortest, int32_t longest, int32_t crossfade) {
    const int32_t window = std::min(kMatchWindow, crossfade) / kDecimation;
    const int32_t windowStart = (loopEnd - crossfade / 2) / kDecimation - window / 2;
    const auto a = coarse.subspan(static_cast<size_t>(windowStart), static_cast<size_t>(window));
    const int32_t firstLag = shortest / kDecimation + 1;
    const int32_t lastLag = longest / kDecimation;
    // The window's own energy is fixed; the other window's comes from running sums, so each
    // lag costs one product per sample.
    double aa = 0.0;
    for (float x : a) aa += static_cast<double>(x) * x;
    std::vector<double> energyBefore(coarse.size() + 1, 0.0);
    for (size_t i = 0; i < coarse.size(); ++i)
        energyBefore[i + 1] = energyBefore[i] + static_cast<double>(coarse[i]) * coarse[i];
    std::vector<double> score;
    score.reserve(static_cast<size_t>(std::max(0, lastLag - firstLag + 1)));
    for (int32_t lag = firstLag; lag <= lastLag; ++lag) {
        const auto bStart = static_cast<size_t>(windowStart - lag);
        const float* b = coarse.data() + bStart;
        const double ab = dotProduct(a.data(), b, window);
        const double bb = energyBefore[bStart + static_cast<size_t>(window)] - energyBefore[bStart];
        score.push_back(aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0);
    }
    std::vector<Candidate> peaks;
    double bestScore = -2.0;
    for (size_t i = 0; i < score.size(); ++i) {
        const bool peak = (i == 0 || score[i] >= score[i - 1]) && (i + 1 == score.size() || score[i] >= score[i + 1]);
        if (peak) peaks.push_back({loopEnd, (firstLag + static_cast<int32_t>(i)) * kDecimation, score[i]});
        bestScore = std::max(bestScore, score[i]);
    }
    // Periodic material has a peak near the best at every whole number of periods: of those,
    // the longest few go on, and the best few in case the coarse pass misjudged.
    std::vector<Candidate> chosen;
    std::sort(peaks.begin(), peaks.end(),
              [](const Candidate& x, const Candidate& y) { return x.loopLength > y.loopLength; });
    for (const Candidate& c : peaks) {
        if (c.correlation >= bestScore - kCoarseTolerance && chosen.size() < kRefinedCandidates) chosen.push_back(c);
    }
    std::sort(peaks.begin(), peaks.end(),
              [](const Candidate& x, const Candidate& y) { return x.correlation > y.correlation; });
    for (size_t i = 0; i < peaks.size() && i < kRefinedCandidates / 2; ++i) chosen.push_back(peaks[i]);
    peaks = std::move(chosen);
    for (Candidate& candidate : peaks) {
        Candidate best{loopEnd, 0, -2.0};
        for (int32_t length = candidate.loopLength - kDecimation; length <= candidate.loopLength + kDecimation;
             ++length) {
            if (length < shortest || length > longest) continue;
            const double c = crossfadeCorrelation(samples, loopEnd, length, crossfade);
            if (c > best.correlation) best = {loopEnd, length, c};
        }
        candidate = best;
    }
    std::erase_if(peaks, [](const Candidate& c) { return c.loopLength == 0; });
    return peaks;
}

}  // namespace

double normalisedCorrelation(std::span<const float> a, std::span<const float> b) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    if (aa <= 0.0 || bb <= 0.0) return 0.0;
    return ab / std::sqrt(aa * bb);
}

LoopChoice findLoop(std::span<const float> samples, const LoopSearch& search) {
    LoopChoice choice;
    const Sustain sustain = sustainedPart(samples);
    choice.sustainStart = sustain.start;
    choice.sustainEnd = sustain.end;
    if (sustain.end <= sustain.start) {
        choice.note = "the recording is silent or too short to have a sustained part";
        return choice;
    }
    // The loader's rule: loopLength >= crossfade + 1000, loopEnd <= frames - 4; the earlier
    // read must also start inside the sustained part: loopEnd - loopLength - crossfade >= start.
    const int32_t loopEnd = std::min<int32_t>(sustain.end, static_cast<int32_t>(samples.size()) - kLoopEndGuardSamples);
    const int32_t room = loopEnd - sustain.start;
    const auto crossfadeFor = [&](int32_t wanted) { return std::min(wanted, (room - kLoopMarginSamples) / 2); };
    int32_t crossfade = crossfadeFor(search.pitchedCrossfadeSamples);
    if (crossfade < search.shortestCrossfadeSamples || room - crossfade < search.shortestLoopSamples) {
        choice.note = "the sustained part (" + std::to_string(room * 1000 / 44100) + " ms) is too short for a loop";
        return choice;
    }

    const std::vector<float> coarse = decimated(samples);
    std::vector<Candidate> candidates;
    const int32_t endStep = crossfade / 2;
    for (int e = 0; e < kEndCandidates; ++e) {
        const int32_t end = loopEnd - e * endStep;
        const int32_t shortest = std::max(crossfade + kLoopMarginSamples, search.shortestLoopSamples);
        const int32_t longest = end - crossfade - sustain.start;
        if (longest < shortest + 2 * kDecimation) break;
        const std::vector<Candidate> found = candidatesForEnd(samples, coarse, end, shortest, longest, crossfade);
        candidates.insert(candidates.end(), found.begin(), found.end());
    }
    double best = -2.0;
    for (const Candidate& c : candidates) best = std::max(best, c.correlation);

    if (best >= search.matchedCorrelation) {
        // The longest loop that is nearly as good as the best.
        Candidate chosen;
        for (const Candidate& c : candidates) {
            if (c.correlation >= best - search.closeToBest && c.loopLength > chosen.loopLength) chosen = c;
        }
        choice.points = {chosen.loopEnd, chosen.loopLength, crossfade};
        choice.correlation = chosen.correlation;
        choice.matched = true;
    } else {
        // Nothing repeats: the longest loop, and as long a crossfade as fits.
        crossfade = crossfadeFor(std::max(search.noiseCrossfadeSamples, crossfade));
        const int32_t length = loopEnd - crossfade - sustain.start;
        choice.points = {loopEnd, length, crossfade};
        choice.correlation = crossfadeCorrelation(samples, loopEnd, length, crossfade);
        choice.matched = false;
    }
    choice.found = true;
    return choice;
}

}  // namespace spoolcraft::tools
