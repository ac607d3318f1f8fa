/*
 * Generates the sample data for four tape models and writes it to a content folder, while
 * collecting the matching manifest text. Each model's heading line comes first and its note lines
 * follow, so the order in which text is appended matters.
 */
#include "tests/support/InstrumentTapes.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace spoolcraft::test::tapes {

namespace {

// Over this range the choir values run from 512 * 15 = 7680 to 512 * 49 = 25088, within the
// samples the folder can store.
constexpr int kFirstKey = 43;
constexpr int kLastKey = 77;
constexpr const char* kKeys[] = {"choir", "cello", "flute", "violins"};

// Key 60 of the choir gives "note 60 7000 3000 1000 1.0".
std::string noteLine(int key, int loopEnd, int loopLength, int crossfade) {
    return "note " + std::to_string(key) + " " + std::to_string(loopEnd) + " " + std::to_string(loopLength) + " " +
           std::to_string(crossfade) + " 1.0\n";
}

}  // namespace

// Index 25 is a quarter period and gives 12000, index 75 gives -12000. Rounding to nearest keeps
// the two halves symmetrical.
int16_t sineSample(int index) {
    return static_cast<int16_t>(std::lround(kSineAmplitude * std::sin(2.0 * std::numbers::pi * index / kSinePeriod)));
}

void writeInstrumentTapes(const ContentFolder& folder) {
    std::string manifest = "# tapes written by the instrument tests\n";

    manifest += "tape choir\n";
    for (int key = kFirstKey; key <= kLastKey; ++key) {
        folder.writeNoteTape("choir", key, std::vector<int16_t>(kChoirSamples, choirValue(key)));
        manifest += noteLine(key, kChoirLoopEnd, kChoirLoopLength, kChoirCrossfade);
    }

    manifest += "tape cello\n";
    for (int key : kCelloKeys) {
        std::vector<int16_t> ramp(kCelloSamples);
        // The highest ramp, key 77, starts at 256 * 34 = 8704 and ends at 20703, so no ramp
        // overflows 16 bits.
        for (int i = 0; i < kCelloSamples; ++i)
            ramp[static_cast<size_t>(i)] = static_cast<int16_t>(rampOffset(key) + i);
        folder.writeNoteTape("cello", key, ramp);
        manifest += noteLine(key, kCelloLoopEnd, kCelloLoopLength, kCelloCrossfade);
    }

    manifest += "tape flute\n";
    std::vector<int16_t> sine(kFluteSamples);
    for (int i = 0; i < kFluteSamples; ++i) sine[static_cast<size_t>(i)] = sineSample(i);
    for (int key = kFluteFirstSineKey; key <= kFluteLastSineKey; ++key) {
        folder.writeNoteTape("flute", key, sine);
        manifest += noteLine(key, kFluteLoopEnd, kFluteLoopLength, kFluteCrossfade);
    }
    for (int key = kFluteFirstSilentKey; key <= kFluteLastSilentKey; ++key) {
        folder.writeNoteTape("flute", key, std::vector<int16_t>(kFluteSamples, 0));
        manifest += noteLine(key, kFluteLoopEnd, kFluteLoopLength, kFluteCrossfade);
    }

    // A loop of 5 samples is shorter than its crossfade plus 1000: the loader rejects it.
    manifest += "tape violins\n";
    for (int key = kViolinFirstKey; key <= kViolinLastKey; ++key) {
        folder.writeNoteTape("violins", key, std::vector<int16_t>(kViolinSamples, kViolinValue));
        manifest += noteLine(key, 10, 5, 1);
    }

    // Clicks get no manifest line; the folder stores them by model name and number. They run from
    // 100 samples for number 1 to 800 for number 8.
    for (const char* model : kKeys) {
        for (int number = 1; number <= 8; ++number) {
            const std::vector<int16_t> click(static_cast<size_t>(clickSamples(number)), kClickValue);
            folder.writeClick(model, number, click);
        }
    }
    // Written once, after the loops have gathered every note line.
    folder.writeManifest(manifest);
}

}  // namespace spoolcraft::test::tapes
