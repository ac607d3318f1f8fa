/*
 * Measures level, sound onset and fundamental pitch of a buffer of samples, and converts between
 * frequencies, keys and text. levelOf comes first in each measurement: the onset it finds decides
 * how much lead-in is trimmed and where the pitch search starts. measureFundamental places three
 * stretches after that onset, lets stretchPitch judge each alone, and combines the results by
 * majority and median. analyseTape joins level, lead-in, pitch and the distance from the key into
 * one result.
 */
#include "tools/tapes/TapeAnalysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/common/DecimalText.h"
#include "tools/tapes/ModelSynth.h"

namespace spoolcraft::tools {

namespace {

constexpr double kLowestHz = 30.0;
constexpr double kHighestHz = 4200.0;
constexpr double kWindowSeconds = 0.046;  // about 2048 samples at 44.1 kHz
constexpr double kDipThreshold = 0.15;    // the usual first-dip threshold of the method
constexpr double kLeastClarity = 0.7;     // below this the stretch is not periodic enough
constexpr int kStretches = 3;

// Reads up to index from + window + lag - 1, so the caller must leave room for the window plus its
// largest lag.
double differenceAt(std::span<const float> x, size_t from, size_t window, size_t lag) {
    double sum = 0.0;
    for (size_t i = from; i < from + window; ++i) {
        const double diff = static_cast<double>(x[i]) - x[i + lag];
        sum += diff * diff;
    }
    return sum;
}

// The cumulative mean normalised difference, lag by lag, up to the first clear dip (and the
// lag after its bottom, for the parabola) or maxLag: a tone's period ends the work early.
PitchReading stretchPitch(std::span<const float> x, size_t from, size_t window, size_t minLag, size_t maxLag,
                          double rateHz) {
    std::vector<double> cmnd(maxLag + 2, 1.0);
    double running = 0.0;
    size_t best = 0;
    size_t lowest = minLag;
    for (size_t lag = 1; lag <= maxLag; ++lag) {
        const double d = differenceAt(x, from, window, lag);
        running += d;
        // Each difference is divided by the mean of all differences so far: after 4, 4 and 1, lag
        // 3 gives 1 * 3 / 9 = 0.33. A constant stretch has a zero sum and counts as not periodic.
        cmnd[lag] = running > 0.0 ? d * static_cast<double>(lag) / running : 1.0;
        // Lags too short to be a period are still computed, since the running mean needs them, but
        // they cannot be chosen.
        if (lag < minLag) continue;
        if (cmnd[lag] < cmnd[lowest]) lowest = lag;
        if (best == 0 && cmnd[lag] < kDipThreshold) best = lag;
        if (best != 0) {
            if (cmnd[lag] <= cmnd[best]) {
                best = lag;
            } else {
                break;  // past the dip's bottom
            }
        }
    }
    // Without a dip under the threshold the deepest value is tried instead; the clarity test below
    // still refuses it when it is above 0.3.
    if (best == 0) best = lowest;
    PitchReading reading;
    reading.clarity = std::clamp(1.0 - cmnd[best], 0.0, 1.0);
    // A minimum at either end of the lag range is refused, as it may be just the slope of a dip
    // lying outside.
    if (reading.clarity < kLeastClarity || best <= minLag || best >= maxLag) return reading;
    const double a = cmnd[best - 1];
    const double b = cmnd[best];
    const double c = cmnd[best + 1];
    const double curve = a - 2.0 * b + c;
    // The parabola through three neighbours places the bottom between lags. With a = 0.3, b = 0.1,
    // c = 0.2 the shift is 0.5 * 0.1 / 0.3 = 0.17, so lag 100 at 44.1 kHz reads about 440.3 Hz
    // instead of 441.
    const double shift = curve > 0.0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0.0;
    reading.found = true;
    reading.hz = rateHz / (static_cast<double>(best) + shift);
    return reading;
}

}  // namespace

LevelFacts levelOf(std::span<const float> samples) {
    LevelFacts facts;
    float peak = 0.0f;
    for (float x : samples) peak = std::max(peak, std::fabs(x));
    if (!(peak > 0.0f)) return facts;
    facts.peakDbfs = 20.0 * std::log10(static_cast<double>(peak));
    // 40 dB below the peak is a hundredth of it: a peak of 0.5 sets the onset at 0.005.
    const float onset = peak * static_cast<float>(std::pow(10.0, -kOnsetBelowPeakDb / 20.0));
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) >= onset) {
            facts.onsetFrame = static_cast<int64_t>(i);
            break;
        }
    }
    return facts;
}

int64_t trimLeadIn(std::vector<float>& samples, double sampleRateHz) {
    const LevelFacts level = levelOf(samples);
    if (level.silent() || static_cast<double>(level.onsetFrame) <= kTrimmedLeadInSeconds * sampleRateHz) return 0;
    // At 44.1 kHz 220 frames are kept, so an onset at frame 1000 removes 780. The ramp starts at 0
    // and ends just before the onset, which is now at index 220 and keeps its level.
    const auto kept = static_cast<int64_t>(kKeptLeadInSeconds * sampleRateHz);
    const int64_t removed = level.onsetFrame - kept;
    samples.erase(samples.begin(), samples.begin() + removed);
    for (int64_t i = 0; i < kept; ++i)
        samples[static_cast<size_t>(i)] *= static_cast<float>(i) / static_cast<float>(kept);
    return removed;
}

PitchReading measureFundamental(std::span<const float> samples, double sampleRateHz) {
    const LevelFacts level = levelOf(samples);
    if (level.silent() || !(sampleRateHz > 0.0)) return {};
    const size_t onset = static_cast<size_t>(level.onsetFrame);
    const size_t available = samples.size() - onset;
    const size_t minLag = std::max<size_t>(2, static_cast<size_t>(sampleRateHz / kHighestHz));
    size_t maxLag = static_cast<size_t>(sampleRateHz / kLowestHz);
    size_t window = static_cast<size_t>(sampleRateHz * kWindowSeconds);
    // At 44.1 kHz the full measurement needs 2028 + 1470 frames. With only 1000 available, the
    // window becomes 500 and the longest lag 499, which raises the lowest pitch that can be found.
    if (available < window + maxLag) {
        // A short take: the window and the lags share what there is, down to two periods.
        window = available / 2;
        maxLag = available - window - 1;
        if (window < 2 * minLag || maxLag < 2 * minLag) return {};
    }
    // Stretches spread over the sound after its first tenth (past most attacks).
    const size_t span = available - window - maxLag;
    std::vector<PitchReading> found;
    std::vector<double> clarity;
    for (int s = 0; s < kStretches; ++s) {
        // The stretches start at 10, 40 and 70 percent of the spare length, so the last one still
        // ends inside the samples.
        const size_t from = onset + span / 10 + span * 9 / 10 * static_cast<size_t>(s) / kStretches;
        const PitchReading reading = stretchPitch(samples, from, window, minLag, maxLag, sampleRateHz);
        clarity.push_back(reading.clarity);
        if (reading.found) found.push_back(reading);
    }
    PitchReading result;
    std::sort(clarity.begin(), clarity.end());
    result.clarity = clarity[clarity.size() / 2];
    // Most stretches must agree that there is a pitch.
    if (found.size() * 2 <= static_cast<size_t>(kStretches)) return result;
    std::sort(found.begin(), found.end(), [](const PitchReading& a, const PitchReading& b) { return a.hz < b.hz; });
    result.found = true;
    // With three readings the middle one wins, so a single octave error is outvoted; with two it
    // is the higher.
    result.hz = found[found.size() / 2].hz;
    return result;
}

double centsFromKey(double hz, int key) { return 1200.0 * std::log2(hz / keyFrequencyHz(key)); }

int nearestKeyOf(double hz) { return static_cast<int>(std::lround(69.0 + 12.0 * std::log2(hz / 440.0))); }

std::string noteNameOf(int key) {
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Integer division rounds towards zero, so negative keys need their own formula to round down:
    // key -1 gives octave -2, as does -12, and -13 gives -3. The doubled modulo likewise keeps the
    // name index between 0 and 11.
    const int octave = key >= 0 ? key / 12 - 1 : -((-key + 11) / 12) - 1;
    std::string name = kNames[((key % 12) + 12) % 12];
    name += std::to_string(octave);
    return name;
}

std::string centsText(double cents) {
    std::string text = cents >= 0.0 ? "+" : "";
    text += formatFixed(cents, 1);
    text += " cents";
    return text;
}

TapeAnalysis analyseTape(std::span<const float> samples, double sampleRateHz, int key) {
    TapeAnalysis analysis;
    analysis.level = levelOf(samples);
    analysis.leadInSeconds = static_cast<double>(analysis.level.onsetFrame) / sampleRateHz;
    analysis.pitch = measureFundamental(samples, sampleRateHz);
    if (analysis.pitch.found) analysis.cents = centsFromKey(analysis.pitch.hz, key);
    return analysis;
}

}  // namespace spoolcraft::tools
