// Teardown and host threads with real threads and the shipped plug-in, the tapes loading in
// the background as on the device: instances created, switched on and closed at once while
// their loader still reads (under the address sanitizer's leak checker nothing may stay
// behind), a host's control thread changing parameters, programs and state while the audio
// thread renders, and instances coming and going beside one that plays (the thread
// sanitizer build checks every hand-over).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "framework/Dispatcher.h"
#include "instrument/ParameterIndex.h"
#include "tapes/WavReader.h"
#include "tests/support/InstrumentTapes.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

// The instrument tapes without SPOOLCRAFT_SYNC_LOAD: every instance loads on its own thread.
class BackgroundLoadingTapes : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<spoolcraft::test::ContentFolder>();
        spoolcraft::test::tapes::writeInstrumentTapes(*folder_);
        setenv("MPC_PLUGIN_FOLDER", folder_->pluginFolder().c_str(), 1);
        unsetenv("SPOOLCRAFT_SYNC_LOAD");
    }
    void TearDown() override { folder_.reset(); }
    static const std::string& pluginFolder() { return folder_->pluginFolder(); }

private:
    static inline std::unique_ptr<spoolcraft::test::ContentFolder> folder_;
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new BackgroundLoadingTapes);

bool allFinite(std::span<const float> samples) {
    for (const float x : samples)
        if (!std::isfinite(x)) return false;
    return true;
}

std::unique_ptr<PluginHost> switchedOn(float rateHz, int32_t blockSize) {
    auto host = std::make_unique<PluginHost>(PluginHost::modulePath());
    if (!host->ok()) return nullptr;
    host->setSampleRate(rateHz);
    host->setBlockSize(blockSize);
    host->reserveFrames(blockSize);
    host->resume();
    return host;
}

// Blocks with a few notes each, built before the audio thread takes them.
std::vector<EventList> playingLists(int count) {
    std::vector<EventList> lists(static_cast<size_t>(count));
    for (int b = 0; b < count; ++b) {
        EventList& list = lists[static_cast<size_t>(b)];
        list.add(noteOn(b % 64, static_cast<uint8_t>(43 + (b * 5) % 35), 100));
        if (b >= 4) list.add(noteOff(100, static_cast<uint8_t>(43 + ((b - 4) * 5) % 35)));
        if (b % 16 == 0) list.add(spoolcraft::test::controlChange(3, 64, b % 32 ? 0 : 127));
        list.events();
    }
    return lists;
}

// A thousand instances switched on and closed while their loaders read the tapes: the first
// prepare starts the loader, the close stops and joins it. One instance stays open all along
// so that the module stays loaded. Nothing may leak (the leak checker runs at exit in the
// address sanitizer build) and no close may hang. The time one tape takes to load and the
// longest close are printed for the record; the bound itself is checked with gated tapes.
TEST(Teardown, ThousandInstancesClosedWhileTheirLoadersReadLeaveNothing) {
    const auto keeper = switchedOn(48000.0f, 128);
    ASSERT_TRUE(keeper);
    constexpr int kCycles = 1000;
    double longestCloseMs = 0.0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        auto host = switchedOn(cycle % 2 ? 48000.0f : 44100.0f, 128);
        ASSERT_TRUE(host) << cycle;
        if (cycle % 4 == 1) host->processStereo(128);
        if (cycle % 8 == 3) std::this_thread::sleep_for(std::chrono::microseconds(200 * (cycle % 5)));
        const auto started = std::chrono::steady_clock::now();
        host.reset();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        longestCloseMs = std::max(longestCloseMs, ms);
    }
    std::vector<int16_t> samples;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(loadTape(BackgroundLoadingTapes::pluginFolder() + "/Content/Tapes/cello/43.wav", samples));
    const double tapeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("longest close %.2f ms; one cello tape loads in %.2f ms\n", longestCloseMs, tapeMs);
}

// The host's control thread, while the audio thread renders: automation of every parameter,
// programs, state saved and restored, the bulk values and the MPE record, display texts.
TEST(HostThreads, ControlThreadChangesEverythingWhileTheAudioThreadRenders) {
    const auto host = switchedOn(48000.0f, 128);
    ASSERT_TRUE(host);
    host->setRecording(false);
    std::vector<EventList> lists = playingLists(64);
    const std::vector<uint8_t> savedState = host->getChunk();
    const std::vector<float> savedValues = host->getPlainValues();

    // Each side does its share whatever the scheduler does: the audio thread renders at least
    // kBlocks blocks and goes on until the control thread has finished kRounds rounds.
    constexpr int kBlocks = 1500;
    constexpr int kRounds = 40;
    std::atomic<int> rounds{0};
    std::atomic<bool> done{false};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        for (int b = 0; b < kBlocks || rounds.load(std::memory_order_acquire) < kRounds; ++b) {
            host->sendEvents(lists[static_cast<size_t>(b) % lists.size()]);
            if (b % 5 == 4)
                host->processSameBuffer(128);
            else
                host->processStereo(128);
            if (!allFinite(host->left()) || !allFinite(host->right())) finite.store(false);
        }
        done.store(true, std::memory_order_release);
    });
    int round = 0;
    std::vector<uint8_t> mpe(64);
    while (round < kRounds || !done.load(std::memory_order_acquire)) {
        for (int p = 0; p < host->numParams(); ++p)
            host->setParameter(p, static_cast<float>((p * 7 + round) % 11) / 10.0f);
        if (round % 3 == 0) host->setProgram(round % 36);
        if (round % 5 == 1) {
            EXPECT_EQ(host->setChunk(savedState), 1);
        }
        if (round % 5 == 3) host->getChunk();
        if (round % 7 == 2) host->setPlainValues(savedValues);
        if (round % 4 == 0) {
            const int32_t size = 64;
            std::memcpy(mpe.data(), &size, sizeof size);
            host->dispatch(vst::effVendorSpecific, mpc::kMpeRequest, round % 8 ? 1 : 2, mpe.data());
        }
        host->parameterDisplay(round % host->numParams());
        ++round;
        rounds.store(round, std::memory_order_release);
    }
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_GE(round, kRounds);
}

// One instance plays on its audio thread while others are created, switched on (their
// loaders starting), played for a few blocks and closed on the host's thread beside it.
TEST(HostThreads, InstancesComeAndGoBesideAPlayingOne) {
    const auto playing = switchedOn(48000.0f, 256);
    ASSERT_TRUE(playing);
    std::vector<EventList> lists = playingLists(32);
    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        for (long b = 0; !stop.load(std::memory_order_acquire); ++b) {
            playing->sendEvents(lists[static_cast<size_t>(b) % lists.size()]);
            playing->processStereo(256);
            if (!allFinite(playing->left()) || !allFinite(playing->right())) finite.store(false);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // The instances come and go while the playing one renders: wait for its first blocks, and
    // let it render a few more after the last close, however the threads are scheduled.
    constexpr long kBlocksAround = 8;
    while (blocks.load(std::memory_order_relaxed) < kBlocksAround) std::this_thread::yield();
    for (int cycle = 0; cycle < 40; ++cycle) {
        auto other = switchedOn(44100.0f, 128);
        if (!other) {
            // Not ASSERT: returning here would leave the audio thread running.
            ADD_FAILURE() << "instance " << cycle << " did not switch on";
            break;
        }
        EventList chord({noteOn(0, 60, 90), noteOn(0, 64, 90)});
        chord.events();
        other->sendEvents(chord);
        for (int b = 0; b < cycle % 4; ++b) other->processStereo(128);
        EXPECT_TRUE(allFinite(other->left()));
    }
    const long afterLastClose = blocks.load(std::memory_order_relaxed) + kBlocksAround;
    while (blocks.load(std::memory_order_relaxed) < afterLastClose) std::this_thread::yield();
    stop.store(true, std::memory_order_release);
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_GE(blocks.load(), afterLastClose);
}

}  // namespace
}  // namespace spoolcraft::test
