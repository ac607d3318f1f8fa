// The audio path of the shipped plug-in allocates nothing and locks nothing while it plays:
// tapes loaded (synchronously, in the first prepare, from the instrument tests' content
// folder), notes sounding, the pedal, bend, controllers and program changes in the blocks,
// parameters moving between them, and stereo blocks through every effect. Every allocation
// or lock call on the processing thread is counted at the C level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "instrument/ParameterIndex.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

constexpr int32_t kFrames = 128;
constexpr int kBlocks = 480;

// Normalised values: every switch on, flavour "Tape" with distortion and hiss, the
// equaliser bent, forty voices allowed.
void switchEffectsOn(PluginHost& host) {
    for (ParameterIndex on : {kDelayOn, kReverbOn, kCompOn, kEqOn, kClean}) host.setParameter(on, 1.0f);
    host.setParameter(kFlavourMode, 1.0f);
    host.setParameter(kFlavourDrive, 0.4f);
    host.setParameter(kFlavourNoise, 0.3f);
    host.setParameter(kEqLow, 0.8f);
    host.setParameter(kEqHigh, 0.3f);
    host.setParameter(kFormant, 0.7f);
    host.setParameter(kPoly, 1.0f);
}

// A player's evening, made up in advance: chords that come and go over all four models,
// the pedal, bend, wheel, pressure, all-notes-off and program selection by MIDI.
std::vector<EventList> makeSession() {
    std::vector<EventList> lists(kBlocks);
    for (int b = 0; b < kBlocks; ++b) {
        EventList& list = lists[static_cast<size_t>(b)];
        const auto key = static_cast<uint8_t>(36 + (b * 7) % 50);
        list.add(noteOn((b * 13) % kFrames, key, static_cast<uint8_t>(40 + b % 88)));
        if (b % 3 == 0) list.add(noteOn(64, static_cast<uint8_t>(key + 4), 100));
        if (b >= 6) list.add(noteOff((b * 29) % kFrames, static_cast<uint8_t>(36 + ((b - 6) * 7) % 50)));
        if (b % 9 == 0) list.add(controlChange(17, 64, b % 18 ? 0 : 127));
        if (b % 5 == 0) {
            list.add(MidiMessage{33, 0xE0, static_cast<uint8_t>(b % 128), static_cast<uint8_t>((b * 5) % 128)});
        }
        if (b % 7 == 0) list.add(controlChange(50, 1, static_cast<uint8_t>((b * 11) % 128)));
        if (b % 8 == 0) list.add(MidiMessage{90, 0xD0, static_cast<uint8_t>((b * 3) % 128), 0});
        if (b % 37 == 0) list.add(controlChange(100, 3, static_cast<uint8_t>(b % 36)));
        if (b % 41 == 0) list.add(programChange(110, static_cast<uint8_t>((b * 5) % 36)));
        if (b % 53 == 0) list.add(controlChange(120, 123, 0));
        if (b % 59 == 0) list.add(controlChange(127, 121, 0));
        list.events();
    }
    return lists;
}

TEST(RealTimePlaying, NotesEffectsAndChangesNeitherAllocateNorLock) {
    if (!countsCLevelCalls()) {
        GTEST_SKIP() << "the sanitizer's allocator replaces the counting one";
    }
    PluginHost host(PluginHost::modulePath());
    ASSERT_TRUE(host.ok()) << host.error();
    host.setSampleRate(48000.0f);
    host.setBlockSize(kFrames);
    switchEffectsOn(host);
    host.resume();
    host.reserveFrames(kFrames);
    std::vector<EventList> session = makeSession();

    // The plug-in's own allocations reach the counting functions in this program too.
    size_t probe = 0;
    std::thread([&] {
        void* chunk = nullptr;
        startCounting();
        host.dispatch(vst::effGetChunk, 0, 0, &chunk);
        probe = stopCounting();
    }).join();
    ASSERT_GE(probe, 1u);

    size_t counted = 0;
    int loudBlocks = 0;
    std::thread audio([&] {
        for (int b = 0; b < kBlocks; ++b) {
            // Between blocks, uncounted: a host's control thread would do these.
            if (b % 10 == 0) switchEffectsOn(host);
            if (b % 97 == 0) host.setProgram(b % 36);
            host.setParameter(kBlend, static_cast<float>((b / 16) % 5) * 0.25f);
            host.setParameter(b % 2 ? kModel : kModelB, static_cast<float>(b % 4) / 3.0f);
            if (b % 6 == 0) host.setParameter(kLoop, b % 12 ? 0.0f : 1.0f);
            if (b % 4 == 0) host.setParameter(kAttack, static_cast<float>(b % 7) / 12.0f);
            if (b % 4 == 2) host.setParameter(kRelease, static_cast<float>(b % 5) / 8.0f);
            if (b % 11 == 0) host.setParameter(kTapeSpeed, static_cast<float>(b % 3) * 0.5f);
            if (b % 13 == 0) host.setParameter(kTransposeA, static_cast<float>(b % 3) * 0.5f);
            host.setParameter(kAge, static_cast<float>(b % 10) / 9.0f);
            host.setParameter(kFlavourFlutter, static_cast<float>(b % 4) / 3.0f);
            host.setParameter(kDelayTime, static_cast<float>(b % 8) / 7.0f);

            startCounting();
            host.sendEvents(session[static_cast<size_t>(b)]);
            if (b % 4 == 3)
                host.processSameBuffer(kFrames);
            else
                host.processStereo(kFrames);
            counted += stopCounting();

            float peak = 0.0f;
            for (float x : host.left()) peak = std::max(peak, std::fabs(x));
            loudBlocks += peak > 1e-3f ? 1 : 0;
        }
    });
    audio.join();
    EXPECT_EQ(counted, 0u);
    EXPECT_GT(loudBlocks, kBlocks / 2) << "the tapes should have been playing";
}

}  // namespace
}  // namespace spoolcraft::test
