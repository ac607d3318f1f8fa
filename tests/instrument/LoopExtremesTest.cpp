// Loop points at the limits of what a note line holds (the 32-bit minimum and maximum, 0 and
// negatives, in each of loop end, loop length and crossfade, alone and together), played
// through the shipped plug-in: with loop mode on and off, held and in pitch across the
// kernel's steps. The sanitizer builds check the arithmetic on the way; every build checks
// that the output stays finite and bounded.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instrument/ParameterIndex.h"
#include "tests/instrument/PlayingSupport.h"
#include "tests/support/PluginHost.h"
#include "tests/tapes/ContentFolderFixture.h"
#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {
namespace {

constexpr int32_t kBlockFrames = 256;
constexpr int kTapeFrames = 6000;
// Every voice at full scale with its click: the bound of a mono block.
constexpr float kMonoBound = 80.0f;

struct LoopFields {
    int64_t loopEnd;
    int64_t loopLength;
    int64_t crossfade;
};

// A loop the rule accepts, then each field at every extreme with the others kept, then the
// extremes of all three together.
std::vector<LoopFields> loopCases() {
    const int64_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1000, -1, 0, 1, 999, 1000, INT32_MAX - 1, INT32_MAX};
    std::vector<LoopFields> cases = {{5000, 3000, 500}, {2900, 1500, INT32_MIN}};
    for (const int64_t value : extremes) {
        cases.push_back({value, 3000, 500});
        cases.push_back({5000, value, 500});
        cases.push_back({5000, 3000, value});
        cases.push_back({5000, value, value});
    }
    const int64_t corners[] = {INT32_MIN, -1, 0, INT32_MAX};
    for (const int64_t end : corners)
        for (const int64_t length : corners)
            for (const int64_t fade : corners) cases.push_back({end, length, fade});
    return cases;
}

std::string noteLine(const LoopFields& loop) {
    return "note 60 " + std::to_string(loop.loopEnd) + " " + std::to_string(loop.loopLength) + " " +
           std::to_string(loop.crossfade) + " 1.0\n";
}

// A periodic tape at full scale, so that every read matters.
std::vector<int16_t> periodicTape() {
    std::vector<int16_t> samples(kTapeFrames);
    for (int i = 0; i < kTapeFrames; ++i)
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(32000.0 * std::sin(0.05 * i));
    return samples;
}

void expectBounded(std::span<const float> block, float bound, const std::string& where) {
    for (const float x : block) {
        ASSERT_TRUE(std::isfinite(x)) << where;
        ASSERT_LE(std::fabs(x), bound) << where;
    }
}

TEST(LoopExtremes, EveryLoopANoteLineHoldsPlaysFiniteAndBounded) {
    setenv("SPOOLCRAFT_SYNC_LOAD", "1", 1);
    const std::vector<int16_t> tape = periodicTape();
    for (const LoopFields& loop : loopCases()) {
        clearContent();
        writeContentFile("tapes.txt", "tape choir\n" + noteLine(loop));
        writeContentFile("Tapes/choir/60.wav", pcm16MonoWav(tape));
        const std::string where = noteLine(loop);
        for (const bool looping : {true, false}) {
            PluginHost host(PluginHost::modulePath());
            ASSERT_TRUE(host.ok()) << host.error();
            host.setSampleRate(44100.0f);
            host.setBlockSize(kBlockFrames);
            host.setParameter(kLoop, looping ? 1.0f : 0.0f);
            host.resume();
            // Key 60 at its own pitch, then keys far above and below it: the same tape read
            // at steps from well below one to the largest.
            host.sendMidi(
                {noteOn(0, 60, 127), noteOn(3, 43, 100), noteOn(5, 77, 90), noteOn(9, 96, 80), noteOn(11, 20, 70)});
            for (int block = 0; block < 80; ++block) {
                if (block % 2 == 0) {
                    host.processStereo(kBlockFrames);
                    expectBounded(host.left(), 1.0f, where);
                    expectBounded(host.right(), 1.0f, where);
                } else {
                    host.processMono(kBlockFrames);
                    expectBounded(host.left(), kMonoBound, where);
                }
            }
            host.sendMidi({noteOff(0, 60), noteOff(0, 43), noteOff(0, 77), noteOff(0, 96), noteOff(0, 20)});
            host.processStereo(kBlockFrames);
            expectBounded(host.left(), 1.0f, where);
        }
    }
    unsetenv("SPOOLCRAFT_SYNC_LOAD");
}

}  // namespace
}  // namespace spoolcraft::test
