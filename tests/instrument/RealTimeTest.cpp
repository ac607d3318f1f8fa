// Once prepared, the audio path of the shipped plug-in allocates nothing and locks nothing:
// every such call on the processing thread is counted at the C level.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/AllocationCounter.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

constexpr int32_t kFrames = 128;
constexpr int kBlocks = 400;

// Runs on a thread of its own, as a host's audio thread does.
template <typename Work>
size_t countOnThread(Work&& work) {
    size_t counted = 0;
    std::thread audio([&] {
        startCounting();
        work();
        counted = stopCounting();
    });
    audio.join();
    return counted;
}

TEST(CountingAllocator, CountsWhatTheTestAndThePluginDo) {
    if (!countsCLevelCalls()) GTEST_SKIP() << "the sanitizer's allocator replaces the counting one";
    void* (*volatile allocate)(size_t) = &malloc;
    const size_t own = countOnThread([&] {
        free(allocate(64));
        std::mutex mutex;
        std::lock_guard lock(mutex);
    });
    EXPECT_GE(own, 3u);

    PluginHost host(PluginHost::modulePath());
    ASSERT_TRUE(host.ok()) << host.error();
    void* chunk = nullptr;
    const size_t plugin = countOnThread([&] { host.dispatch(vst::effGetChunk, 0, 0, &chunk); });
    EXPECT_GE(plugin, 1u) << "the plug-in's own allocations must reach the counting malloc";
}

TEST(RealTime, BlocksAndEventsNeitherAllocateNorLock) {
    if (!countsCLevelCalls()) GTEST_SKIP() << "the sanitizer's allocator replaces the counting one";
    PluginHost host(PluginHost::modulePath());
    ASSERT_TRUE(host.ok()) << host.error();
    host.setSampleRate(48000.0f);
    host.setBlockSize(kFrames);
    host.resume();
    host.reserveFrames(kFrames);
    vst::VstTimeInfo time{};
    time.tempo = 100.0;
    time.flags = vst::kVstTransportPlaying | vst::kVstTempoValid | vst::kVstPpqPosValid;
    host.setTimeInfo(&time);

    // Every block's events, built before anything is counted.
    std::vector<EventList> lists(kBlocks);
    for (int b = 0; b < kBlocks; ++b) {
        const auto key = static_cast<uint8_t>(43 + b % 35);
        lists[static_cast<size_t>(b)].add(noteOn(b % kFrames, key, 100));
        lists[static_cast<size_t>(b)].add(noteOff(kFrames - 1, static_cast<uint8_t>(43 + (b + 17) % 35)));
        if (b % 7 == 0) lists[static_cast<size_t>(b)].add(controlChange(3, 64, b % 2 ? 127 : 0));
        if (b % 11 == 0) lists[static_cast<size_t>(b)].add(programChange(5, static_cast<uint8_t>(b % 36)));
        if (b % 13 == 0) lists[static_cast<size_t>(b)].add(MidiMessage{9, 0xE0, 0, static_cast<uint8_t>(b % 128)});
        lists[static_cast<size_t>(b)].events();
    }

    size_t counted = 0;
    std::thread audio([&] {
        for (int b = 0; b < kBlocks; ++b) {
            // Between blocks, uncounted: the host's own thread would do these.
            if (b % 25 == 0) host.setProgram(b % 36);
            if (b % 3 == 0) host.setParameter(b % 57, static_cast<float>(b % 10) / 9.0f);
            time.ppqPos += 0.1;

            startCounting();
            host.sendEvents(lists[static_cast<size_t>(b)]);
            if (b % 2)
                host.processStereo(kFrames);
            else
                host.processMono(kFrames);
            counted += stopCounting();
        }
    });
    audio.join();
    EXPECT_EQ(counted, 0u);
}

}  // namespace
}  // namespace spoolcraft::test
