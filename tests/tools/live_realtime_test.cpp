// The live host's JACK client and engine in this process, on a jackd of the test's own,
// playing the built instrument with the demo content: notes, a chord, a new period size
// applied while they sound. Everything the process callback's thread does meanwhile is
// counted: it allocates nothing, locks nothing and never sleeps or waits.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/AllocationCounter.h"
#include "tests/tools/support/JackTestServer.h"
#include "tests/tools/support/PitchEstimate.h"
#include "tests/tools/support/ToolPaths.h"
#include "tools/live/JackClient.h"
#include "tools/live/LiveEngine.h"
#include "tools/live/WakePipe.h"
#include "tools/render/PluginInstance.h"

namespace spoolcraft::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = 120s;
constexpr int kSmallerPeriod = 128;

int64_t frames(double seconds) { return static_cast<int64_t>(seconds * kTestRateHz); }

// The count itself: a thread that allocates, locks and sleeps is seen doing each, and
// another thread's calls are not counted.
TEST(LiveRealtime, CountsWhatAnotherThreadDoes) {
    if (!countsCLevelCalls()) GTEST_SKIP() << "the sanitizer replaces the C library's allocator and locks";
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    std::atomic<bool> mayEnd{false};
    std::mutex mutex;
    // The thread stays until the count has stopped: its own ending frees memory too.
    std::thread watched([&] {
        while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
        // Through a volatile pointer: a new and delete the compiler sees are its to drop.
        int* volatile value = new int(1);
        delete value;
        { const std::lock_guard<std::mutex> lock(mutex); }
        std::this_thread::sleep_for(1ms);
        done.store(true, std::memory_order_release);
        while (!mayEnd.load(std::memory_order_acquire)) std::this_thread::yield();
    });
    startCountingThread(watched.native_handle());
    int* volatile mine = new int(2);
    delete mine;
    go.store(true, std::memory_order_release);
    while (!done.load(std::memory_order_acquire)) std::this_thread::yield();
    const ThreadCounts counts = stopCountingThread();
    mayEnd.store(true, std::memory_order_release);
    watched.join();
    EXPECT_EQ(counts.allocations, 2u);
    EXPECT_EQ(counts.locks, 1u);
    EXPECT_EQ(counts.waits, 1u);
}

TEST(LiveRealtime, TheProcessCallbackNeitherAllocatesNorLocksNorWaits) {
    JackTestServer server;
    if (!server.whyNotStarted().empty()) {
        GTEST_SKIP() << "jackd cannot start here, so the process callback is not counted: " << server.whyNotStarted();
    }
    TempFolder content;
    const ToolRun synth = runTool({tapesTool(), "synth", content.path()});
    ASSERT_EQ(synth.exitCode, 0) << synth.err;
    ::setenv("MPC_PLUGIN_FOLDER", content.path().c_str(), 1);
    ::setenv("SPOOLCRAFT_SYNC_LOAD", "1", 1);
    auto plugin = tools::PluginInstance::load(spoolcraftPlugin(), tools::ProcessLevel::Realtime);

    tools::LiveEngine engine(*plugin);
    tools::WakePipe wake;
    auto client = std::make_unique<tools::JackClient>(tools::JackSettings{"live", server.name()}, engine, wake);
    engine.start(client->sampleRate(), client->bufferSize());
    client->activate();
    startCountingThread(client->processThread());

    JackTestClient sender(server.name(), "sender", 0.0);
    JackTestClient recorder(server.name(), "recorder", 10.0);
    sender.connect(sender.midiOutName(), "live:midi_in");
    recorder.connect("live:out_left", recorder.inputName(0));
    recorder.connect("live:out_right", recorder.inputName(1));

    // A key, then a chord over it, then all released.
    const int64_t start = sender.framesSeen() + 2 * kTestPeriodFrames;
    sender.schedule(start, 0x90, 57, 100);
    for (int key : {60, 64, 67}) sender.schedule(start + frames(0.3) + key, 0x90, static_cast<uint8_t>(key), 90);
    sender.schedule(start + frames(0.8), 0xB0, 123, 0);
    ASSERT_TRUE(recorder.waitForRecorded(frames(1.0), kTimeout));

    // A new period size while a note sounds, applied as the main loop applies it.
    sender.schedule(sender.framesSeen() + kTestPeriodFrames, 0x90, 62, 100);
    ASSERT_TRUE(recorder.waitForRecorded(recorder.framesRecorded() + frames(0.2), kTimeout));
    ASSERT_EQ(jack_set_buffer_size(recorder.client(), kSmallerPeriod), 0);
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (client->wantedBufferSize() != kSmallerPeriod && std::chrono::steady_clock::now() < deadline) wake.wait(100);
    ASSERT_EQ(client->wantedBufferSize(), kSmallerPeriod);
    engine.reconfigure(client->wantedSampleRate(), kSmallerPeriod);
    sender.schedule(sender.framesSeen() + kSmallerPeriod, 0x80, 62, 0);
    ASSERT_TRUE(recorder.waitForRecorded(recorder.framesRecorded() + frames(0.5), kTimeout));
    const ThreadCounts counts = stopCountingThread();

    client->deactivate();
    engine.stop();
    client.reset();
    // The callback really played: the count covered the periods that made this.
    EXPECT_GT(dbfs(peakOf(recorder.recording(0, 0, recorder.framesRecorded()))), -40.0);
    EXPECT_EQ(engine.meters().droppedEvents.load(), 0u);

    if (!countsCLevelCalls()) {
        GTEST_SKIP() << "played, but not counted: the sanitizer replaces the C library's allocator and locks";
    }
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
    EXPECT_EQ(counts.waits, 0u);
}

}  // namespace
}  // namespace spoolcraft::test
