// The live host's engine in this process, on the stand-in instrument loaded from its .so:
// periods longer than prepared are played in pieces, events kept while the main thread
// reconfigures are not lost, and what the plug-in must not send out never leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/support/ToolPaths.h"
#include "tools/live/LiveEngine.h"
#include "tools/live/StatusLine.h"

namespace spoolcraft::test {
namespace {

using tools::BlockMidiEvent;
using tools::LiveEngine;
using tools::PluginInstance;
using tools::ProcessLevel;

// The stand-in reads its switches when it is created.
std::unique_ptr<PluginInstance> loadFake(const std::vector<std::string>& environment) {
    for (const std::string& entry : environment) {
        const size_t equals = entry.find('=');
        ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    auto plugin = PluginInstance::load(fakePlugin("instrument"), ProcessLevel::Realtime);
    for (const std::string& entry : environment) ::unsetenv(entry.substr(0, entry.find('=')).c_str());
    return plugin;
}

BlockMidiEvent midi(int frame, uint8_t status, uint8_t key, uint8_t velocity) {
    return {frame, {status, key, velocity}};
}

// "block <frames since switch-on> <length> ..." and "event <frame> <status> <key> <velocity>".
struct FakeLog {
    std::vector<int> blockLengths;
    std::vector<long long> eventFrames;
    std::vector<int> announcedBlocks;
};

FakeLog readFakeLog(const std::string& path) {
    FakeLog log;
    const std::string text = readText(path);
    size_t line = 0;
    while (line < text.size()) {
        long long at = 0;
        int length = 0;
        int a = 0;
        int b = 0;
        int c = 0;
        if (std::sscanf(text.c_str() + line, "block %lld %d", &at, &length) == 2) log.blockLengths.push_back(length);
        if (std::sscanf(text.c_str() + line, "event %lld %d %d %d", &at, &a, &b, &c) == 4)
            log.eventFrames.push_back(at);
        if (std::sscanf(text.c_str() + line, "host level %d rate %d block %d", &a, &b, &c) == 3) {
            log.announcedBlocks.push_back(c);
        }
        const size_t end = text.find('\n', line);
        if (end == std::string::npos) break;
        line = end + 1;
    }
    return log;
}

TEST(LiveEngine, PlaysALongerPeriodInPiecesWithEachEventInItsPiece) {
    TempFolder folder;
    const std::string log = folder.file("fake.log");
    {
        auto plugin = loadFake({"FAKE_LOG=" + log});
        LiveEngine engine(*plugin);
        engine.start(48000.0, 256);
        std::vector<float> left(1000);
        std::vector<float> right(1000);
        const std::vector<BlockMidiEvent> events = {midi(0, 0x90, 60, 100), midi(255, 0x80, 60, 0),
                                                    midi(256, 0x90, 62, 100), midi(999, 0x80, 62, 0)};
        engine.process(events, left.data(), right.data(), 1000);
        engine.stop();
    }
    const FakeLog seen = readFakeLog(log);
    EXPECT_EQ(seen.blockLengths, (std::vector<int>{256, 256, 256, 232}));
    EXPECT_EQ(seen.eventFrames, (std::vector<long long>{0, 255, 256, 999}));
}

// The main thread reconfigures over and over while an audio thread plays periods of the
// size it last announced, with one note event in each of the first few hundred (fewer than
// the host keeps, even should they all arrive while the plug-in is off): no call is longer
// than announced, and every event reaches the plug-in, those sent while it was off included.
TEST(LiveEngine, KeepsEveryEventWhileTheMainThreadReconfigures) {
    TempFolder folder;
    const std::string log = folder.file("fake.log");
    constexpr int kReconfigurations = 40;
    constexpr int kEvents = 300;
    static_assert(kEvents < static_cast<int>(tools::kMaxEventsPerPeriod));
    int sent = 0;
    {
        auto plugin = loadFake({"FAKE_LOG=" + log});
        LiveEngine engine(*plugin);
        engine.start(48000.0, 64);
        std::atomic<int> periodFrames{64};
        std::atomic<bool> playing{true};
        std::thread audio([&] {
            std::vector<float> left(512);
            std::vector<float> right(512);
            while (playing.load(std::memory_order_acquire) || sent < kEvents) {
                const int frames = periodFrames.load(std::memory_order_acquire);
                const BlockMidiEvent event = midi(frames - 1, sent % 2 == 0 ? 0x90 : 0x80, 60, 100);
                const size_t count = sent < kEvents ? 1 : 0;
                engine.process({&event, count}, left.data(), right.data(), frames);
                sent += static_cast<int>(count);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            // The main thread is done: this period plays whatever the last hold kept.
            engine.process({}, left.data(), right.data(), periodFrames.load(std::memory_order_acquire));
        });
        for (int i = 0; i < kReconfigurations; ++i) {
            // As a server does: the new size first reaches the audio thread, then the host.
            const int frames = i % 2 == 0 ? 512 : 64;
            periodFrames.store(frames, std::memory_order_release);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            engine.reconfigure(48000.0, frames);
        }
        playing.store(false, std::memory_order_release);
        audio.join();
        engine.stop();
        EXPECT_EQ(engine.meters().droppedEvents.load(), 0u);
    }
    const FakeLog seen = readFakeLog(log);
    EXPECT_EQ(seen.announcedBlocks.size(), static_cast<size_t>(kReconfigurations + 1));
    EXPECT_EQ(sent, kEvents);
    EXPECT_EQ(seen.eventFrames.size(), static_cast<size_t>(kEvents));
    for (int length : seen.blockLengths) ASSERT_LE(length, 512);
}

TEST(LiveEngine, SendsSilenceForNonFiniteSamplesAndCountsThem) {
    auto plugin = loadFake({"FAKE_NAN=1"});
    LiveEngine engine(*plugin);
    engine.start(48000.0, 128);
    std::vector<float> left(128, 1.0f);
    std::vector<float> right(128, 1.0f);
    engine.process({}, left.data(), right.data(), 128);
    engine.stop();
    EXPECT_EQ(left, std::vector<float>(128, 0.0f));
    EXPECT_EQ(right, std::vector<float>(128, 0.0f));
    EXPECT_EQ(engine.meters().nonFiniteSamples.load(), 256u);
    EXPECT_EQ(engine.meters().peak.load(), 0.0f);
}

TEST(LiveEngine, CountsTheKeysHeldAcrossChannels) {
    auto plugin = loadFake({});
    LiveEngine engine(*plugin);
    engine.start(48000.0, 64);
    std::vector<float> left(64);
    std::vector<float> right(64);
    struct Step {
        std::vector<BlockMidiEvent> events;
        uint32_t held;
    };
    const std::vector<Step> steps = {
        {{midi(0, 0x90, 60, 100), midi(1, 0x90, 64, 100), midi(2, 0x91, 60, 100)}, 3},
        {{midi(0, 0x90, 60, 90)}, 3},  // the same key again is still one key
        {{midi(0, 0x80, 64, 0)}, 2},   // note off
        {{midi(0, 0x90, 60, 0)}, 1},   // note on with velocity 0 is a note off
        {{midi(0, 0xB1, 123, 0)}, 0},  // all notes off on the second channel
        {{midi(0, 0x81, 10, 0)}, 0},   // a key that was never down
    };
    for (const Step& step : steps) {
        engine.process(step.events, left.data(), right.data(), 64);
        EXPECT_EQ(engine.meters().notesHeld.load(), step.held);
    }
    engine.stop();
}

TEST(LiveStatusLine, ShowsTheLoadPeakXrunsAndNotes) {
    struct Case {
        tools::StatusReading reading;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{0.125, 0.2, 0.5f, 0, 3}, "dsp  12.5% (worst  20.0%)  peak  -6.0 dBFS  xruns 0  notes 3"},
        {{0.0, 0.0, 0.0f, 2, 0}, "dsp   0.0% (worst   0.0%)  peak  -inf dBFS  xruns 2  notes 0"},
        {{1.5, 2.25, 2.0f, 17, 88}, "dsp 150.0% (worst 225.0%)  peak   6.0 dBFS  xruns 17  notes 88"},
    };
    for (const Case& c : cases) EXPECT_EQ(tools::statusText(c.reading), c.text);
}

}  // namespace
}  // namespace spoolcraft::test
