// The background loader with real threads: start once, the model order, the hand-over of
// each model, the stop request between models and tapes, destruction while loading, the synchronous
// switch and a refused thread. Tapes behind TapeGates hold the loader at a known point.
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tapes/PluginFolder.h"
#include "tapes/TapeLoader.h"
#include "tests/tapes/ContentFolderFixture.h"
#include "tests/tapes/ImpossibleThreadStacks.h"
#include "tests/tapes/TapeGate.h"
#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {
namespace {

using Result = TapeLoader::StartResult;

constexpr const char* kKeys[kModelCount] = {"choir", "cello", "flute", "violins"};

// Each model's key 43 holds its own value, so a tape shows which model it came from.
int16_t gatedValue(int model) { return static_cast<int16_t>(1000 * (model + 1)); }
int16_t gatedValueLoaded(int model) { return static_cast<int16_t>(gatedValue(model) - 1); }

const char* const kAllModelsManifest =
    "tape choir\nnote 43 0 0 0 1.0\n"
    "tape cello\nnote 43 0 0 0 1.0\n"
    "tape flute\nnote 43 0 0 0 1.0\n"
    "tape violins\nnote 43 0 0 0 1.0\n";

std::atomic<int> logCount{0};
std::atomic<bool> loggedOnStartingThread{false};
pthread_t startingThread;
void countLog(const char*) noexcept {
    logCount.fetch_add(1, std::memory_order_relaxed);
    loggedOnStartingThread.store(pthread_equal(pthread_self(), startingThread) != 0, std::memory_order_relaxed);
}

// Sets SPOOLCRAFT_SYNC_LOAD for one test; no loader thread runs while the environment changes.
class SyncLoadVariable {
public:
    explicit SyncLoadVariable(const char* value) { setenv("SPOOLCRAFT_SYNC_LOAD", value, 1); }
    ~SyncLoadVariable() { unsetenv("SPOOLCRAFT_SYNC_LOAD"); }
};

class TapeLoaderThreads : public ::testing::Test {
protected:
    void SetUp() override {
        clearContent();
        logCount.store(0);
        startingThread = pthread_self();
    }

    // The bytes a gate hands over for the model's key 43.
    static std::vector<uint8_t> gatedTape(int model) { return constantTapeWav(gatedValue(model), 64); }

    static std::string gatePath(int model) { return contentFile(std::string("Tapes/") + kKeys[model] + "/43.wav"); }

    // Which models are ready. The flags are read last-published first, so every reading is a
    // snapshot the loader really passed through.
    std::array<uint8_t, kModelCount> readyFlags(const std::array<int, kModelCount>& publishOrder) const {
        std::array<uint8_t, kModelCount> flags{};
        for (int i = kModelCount - 1; i >= 0; --i) {
            const int model = publishOrder[static_cast<size_t>(i)];
            flags[static_cast<size_t>(model)] = library.ready[model].load(std::memory_order_acquire);
        }
        return flags;
    }

    TapeLibrary library;
};

// Waits until the model's ready flag is 1; false after about ten seconds.
bool becomesReady(const TapeLibrary& library, int model) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (library.ready[model].load(std::memory_order_acquire) != 1) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(TapeLoaderThreads, TwoInstrumentsLoadAtTheSameTime) {
    writeContentFile("tapes.txt", "tape choir\nnote 43 0 0 0 1.0\ntape flute\ntape violins\nnote 77 0 0 0 1.0\n");
    writeConstantTape("choir", "43", 4300);
    writeConstantTape("violins", "77", 7700);
    writeClicks("cello", 10);
    TapeLibrary other;
    {
        TapeLoader first(library);
        TapeLoader second(other);
        ASSERT_EQ(first.start(0), Result::ThreadStarted);
        ASSERT_EQ(second.start(3), Result::ThreadStarted);
        // The last model of each order, so both loads are complete before the loaders go.
        ASSERT_TRUE(becomesReady(library, 3));
        ASSERT_TRUE(becomesReady(other, 2));
    }
    EXPECT_EQ(contentFolder(), pluginFolderForTests() + "/Content");
    for (const TapeLibrary* l : {&library, &other}) {
        ASSERT_NE(l->readySet(0), nullptr);
        ASSERT_NE(l->readySet(2), nullptr);
        ASSERT_NE(l->readySet(3), nullptr);
        EXPECT_EQ(l->readySet(1), nullptr);
        EXPECT_EQ(l->readySet(0)->noteSlot(43).samples, std::vector<int16_t>(64, 4299));
        EXPECT_EQ(l->readySet(3)->noteSlot(77).samples, std::vector<int16_t>(64, 7699));
        ASSERT_NE(l->sets[1], nullptr);
        EXPECT_EQ(l->sets[1]->clickSlot(8).samples, std::vector<int16_t>(64, 17));
    }
}

TEST_F(TapeLoaderThreads, CurrentModelThreeIsReadyFirstThenTheOthersInOrder) {
    writeContentFile("tapes.txt", kAllModelsManifest);
    TapeLoader loader(library, countLog);
    std::vector<std::unique_ptr<TapeGate>> gates;
    for (int model = 0; model < kModelCount; ++model) gates.push_back(std::make_unique<TapeGate>(gatePath(model)));

    ASSERT_EQ(loader.start(3), Result::ThreadStarted);
    const std::array<int, kModelCount> order = {3, 0, 1, 2};
    for (size_t step = 0; step < order.size(); ++step) {
        const int model = order[step];
        ASSERT_TRUE(gates[static_cast<size_t>(model)]->waitForLoader()) << "loader never reached " << kKeys[model];
        // Everything before this model is published, nothing from this one on.
        const auto flags = readyFlags(order);
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(flags[static_cast<size_t>(order[i])], i < step ? 1 : 0) << "at " << kKeys[model];
        }
        // Not ready means no tapes for the audio side; the models handed over are complete
        // for it while the loader goes on.
        EXPECT_EQ(library.readySet(model), nullptr);
        for (size_t i = 0; i < step; ++i) {
            const TapeSet* set = library.readySet(order[i]);
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(set->noteSlot(43).samples, std::vector<int16_t>(64, gatedValueLoaded(order[i])));
        }
        gates[static_cast<size_t>(model)]->feed(gatedTape(model));
    }
    loader.stop();
    for (int model = 0; model < kModelCount; ++model) {
        const TapeSet* set = library.readySet(model);
        ASSERT_NE(set, nullptr) << kKeys[model];
        EXPECT_EQ(set->noteSlot(43).samples, std::vector<int16_t>(64, gatedValueLoaded(model)));
    }
    EXPECT_EQ(logCount.load(), 0);
}

TEST_F(TapeLoaderThreads, StopRequestDuringTheSecondModelLetsItFinishAndEndsTheLoad) {
    writeContentFile("tapes.txt", kAllModelsManifest);
    TapeLoader loader(library);
    TapeGate choir(gatePath(0));
    TapeGate cello(gatePath(1));

    ASSERT_EQ(loader.start(0), Result::ThreadStarted);
    ASSERT_TRUE(choir.waitForLoader());
    choir.feed(gatedTape(0));
    ASSERT_TRUE(cello.waitForLoader());
    library.stopRequested.store(1, std::memory_order_seq_cst);
    cello.feed(gatedTape(1));
    loader.stop();

    ASSERT_NE(library.readySet(0), nullptr);
    ASSERT_NE(library.readySet(1), nullptr);
    EXPECT_EQ(library.readySet(1)->noteSlot(43).samples, std::vector<int16_t>(64, gatedValueLoaded(1)));
    EXPECT_EQ(library.sets[2], nullptr);
    EXPECT_EQ(library.sets[3], nullptr);
    EXPECT_EQ(library.ready[2].load(std::memory_order_acquire), 0);
    EXPECT_EQ(library.ready[3].load(std::memory_order_acquire), 0);
}

TEST_F(TapeLoaderThreads, DestroyingTheLoaderWaitsForTheModelInProgressOnly) {
    writeContentFile("tapes.txt", kAllModelsManifest);
    auto loader = std::make_unique<TapeLoader>(library);
    TapeGate cello(gatePath(1));

    ASSERT_EQ(loader->start(1), Result::ThreadStarted);
    ASSERT_TRUE(cello.waitForLoader());
    std::atomic<bool> destroyed{false};
    std::thread owner([&] {
        loader.reset();
        destroyed.store(true);
    });
    while (library.stopRequested.load(std::memory_order_acquire) == 0) std::this_thread::yield();
    // The loader is still inside cello's tape, so the destructor cannot have returned.
    EXPECT_FALSE(destroyed.load());
    cello.feed(gatedTape(1));
    owner.join();
    EXPECT_TRUE(destroyed.load());

    ASSERT_NE(library.readySet(1), nullptr);
    EXPECT_EQ(library.readySet(1)->noteSlot(43).samples, std::vector<int16_t>(64, gatedValueLoaded(1)));
    for (int model : {0, 2, 3}) {
        EXPECT_EQ(library.sets[model], nullptr) << kKeys[model];
        EXPECT_EQ(library.ready[model].load(std::memory_order_acquire), 0) << kKeys[model];
    }
}

// A model holds up to 43 tapes: a stop request is seen before each of them, so the stop
// waits for the one being read and no more. What was read is published as usual.
TEST_F(TapeLoaderThreads, StopRequestInsideAModelWaitsForTheTapeInProgressOnly) {
    test::writeContentFile("tapes.txt", "tape choir\nnote 43 0 0 0 1.0\nnote 44 0 0 0 1.0\n");
    TapeLoader loader(library);
    test::TapeGate first(gatePath(0));
    test::TapeGate second(test::contentFile("Tapes/choir/44.wav"));
    test::TapeGate click(test::contentFile("Tapes/choir/click1.wav"));

    ASSERT_EQ(loader.start(0), Result::ThreadStarted);
    ASSERT_TRUE(first.waitForLoader());
    std::atomic<bool> stopped{false};
    std::thread owner([&] {
        loader.stop();
        stopped.store(true);
    });
    while (library.stopRequested.load(std::memory_order_acquire) == 0) std::this_thread::yield();
    first.feed(gatedTape(0));
    // A loader that went on would wait at the next gate, and the stop with it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stopped.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(stopped.load()) << "the loader went on to the next tape";
    if (!stopped.load()) {
        second.feed(gatedTape(0));
        click.feed(gatedTape(0));
    }
    owner.join();

    ASSERT_NE(library.readySet(0), nullptr);
    EXPECT_EQ(library.readySet(0)->noteSlot(43).samples, std::vector<int16_t>(64, gatedValueLoaded(0)));
    EXPECT_TRUE(library.readySet(0)->noteSlot(44).samples.empty());
    EXPECT_EQ(library.sets[1], nullptr);
}

TEST_F(TapeLoaderThreads, OnlyTheFirstStartLoads) {
    // Without a manifest every load reports once, so a second load would show.
    TapeLoader loader(library, countLog);
    EXPECT_FALSE(loader.hasStarted());
    EXPECT_EQ(loader.start(0), Result::ThreadStarted);
    EXPECT_TRUE(loader.hasStarted());
    EXPECT_EQ(loader.start(2), Result::AlreadyStarted);
    loader.stop();
    EXPECT_EQ(loader.start(0), Result::AlreadyStarted);
    EXPECT_EQ(logCount.load(), 1);
    EXPECT_FALSE(loggedOnStartingThread.load());
}

TEST_F(TapeLoaderThreads, StopBeforeStartAndTwiceIsHarmless) {
    TapeLoader loader(library);
    loader.stop();
    loader.stop();
    EXPECT_EQ(library.stopRequested.load(), 1);
}

TEST_F(TapeLoaderThreads, SyncLoadVariableLoadsInsideStartEvenWhenEmpty) {
    writeContentFile("tapes.txt", "tape cello\nnote 50 0 0 0 1.0\ntape flute\n");
    writeConstantTape("cello", "50", 500);
    const SyncLoadVariable variable("");
    TapeLoader loader(library, countLog);
    ASSERT_EQ(loader.start(2), Result::LoadedSynchronously);
    // Final right away, before any stop or join.
    EXPECT_EQ(library.ready[0].load(std::memory_order_acquire), 0);
    EXPECT_EQ(library.ready[1].load(std::memory_order_acquire), 1);
    EXPECT_EQ(library.ready[2].load(std::memory_order_acquire), 1);
    EXPECT_EQ(library.ready[3].load(std::memory_order_acquire), 0);
    EXPECT_EQ(library.readySet(1)->noteSlot(50).samples, std::vector<int16_t>(64, 499));
    EXPECT_EQ(loader.start(2), Result::AlreadyStarted);
}

TEST_F(TapeLoaderThreads, SyncLoadRunsOnTheCallingThread) {
    const SyncLoadVariable variable("1");
    TapeLoader loader(library, countLog);
    ASSERT_EQ(loader.start(0), Result::LoadedSynchronously);
    EXPECT_EQ(logCount.load(), 1);  // the missing manifest, reported before start returned
    EXPECT_TRUE(loggedOnStartingThread.load());
    EXPECT_EQ(loader.start(0), Result::AlreadyStarted);
    EXPECT_EQ(logCount.load(), 1);
}

TEST_F(TapeLoaderThreads, RefusedThreadIsAResultAndNoModelBecomesReady) {
    writeContentFile("tapes.txt", kAllModelsManifest);
    TapeLoader loader(library, countLog);
    Result result;
    {
        const ImpossibleThreadStacks stacks;
        if (!stacks.refused()) GTEST_SKIP() << "this system starts threads with any stack size";
        result = loader.start(0);
    }
    EXPECT_EQ(result, Result::ThreadRefused);
    EXPECT_TRUE(loader.hasStarted());
    EXPECT_EQ(loader.start(0), Result::AlreadyStarted);  // no second attempt
    loader.stop();
    for (int model = 0; model < kModelCount; ++model) {
        EXPECT_EQ(library.sets[model], nullptr);
        EXPECT_EQ(library.readySet(model), nullptr);
    }
    EXPECT_EQ(logCount.load(), 0);
}

}  // namespace
}  // namespace spoolcraft::test
