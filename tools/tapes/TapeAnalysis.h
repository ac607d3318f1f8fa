// What a take or a tape holds, measured the same way wherever a tool reports on one (import,
// sample, check, the report): its level, where its sound begins, and its fundamental, with
// the distance in cents from the key it is for.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace spoolcraft::tools {

// Below this peak a take is near-silent: nothing a player would hear over a quiet room.
constexpr double kNearSilentDbfs = -60.0;
// The sound begins at the first sample within this many dB of the take's peak.
constexpr double kOnsetBelowPeakDb = 40.0;
// A tape whose sound begins later than this starts noticeably late.
constexpr double kLateStartSeconds = 0.1;
// Farther than this from the key, a take is for another key (a mislabelled file).
constexpr double kMislabelledCents = 50.0;

struct LevelFacts {
    double peakDbfs = -1.0 / 0.0;  // -inf for silence
    int64_t onsetFrame = 0;        // the first sample within kOnsetBelowPeakDb of the peak
    bool silent() const { return !(peakDbfs > -1e300); }
    bool nearSilent() const { return peakDbfs < kNearSilentDbfs; }
};

LevelFacts levelOf(std::span<const float> samples);

// Lead-in longer than this is cut from a take before it becomes a tape; shorter stays as it
// was edited.
constexpr double kTrimmedLeadInSeconds = 0.02;
// What stays before the sound begins, faded in, so the cut makes no click.
constexpr double kKeptLeadInSeconds = 0.005;

// Cuts the silence before a take's sound down to kKeptLeadInSeconds when it is longer than
// kTrimmedLeadInSeconds; answers the frames removed (0 when nothing was cut).
int64_t trimLeadIn(std::vector<float>& samples, double sampleRateHz);

struct PitchReading {
    bool found = false;
    double hz = 0.0;
    double clarity = 0.0;  // 1 for a pure periodic tone, near 0 for noise
};

// The fundamental between 30 Hz and 4.2 kHz, by the cumulative mean normalised difference
// (the first clear dip, refined by a parabola), as the median over three stretches after the
// sound begins. Not found for silence, noise or a take too short to hold two periods.
PitchReading measureFundamental(std::span<const float> samples, double sampleRateHz);

// From keyFrequencyHz (tools/tapes/ModelSynth.h), equal temperament with A4 at 440 Hz.
double centsFromKey(double hz, int key);
int nearestKeyOf(double hz);
// "C4" for key 60, "F#3" for 54.
std::string noteNameOf(int key);
// "+3.2 cents", "-48.0 cents".
std::string centsText(double cents);

// One tape as the instrument plays it (samples read at 44.1 kHz) for the key it lies on.
struct TapeAnalysis {
    LevelFacts level;
    double leadInSeconds = 0.0;  // before the sound begins
    PitchReading pitch;
    double cents = 0.0;  // the pitch's distance from the key; meaningful when found
};

TapeAnalysis analyseTape(std::span<const float> samples, double sampleRateHz, int key);

}  // namespace spoolcraft::tools
