// Tape loading with real threads, through the shipped plug-in: the first prepare starts one
// loader, each model sounds from the moment it is published and not before, the current
// model comes first, closing waits for the model in progress only, and SPOOLCRAFT_SYNC_LOAD
// and a refused thread behave. Tapes behind TapeGates hold the loader at a known point; what
// the loader has done is heard in mono blocks, where each model's key 60 has its own level.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "instrument/ParameterIndex.h"
#include "tests/instrument/PlayingSupport.h"
#include "tests/instrument/StderrCapture.h"
#include "tests/support/PluginHost.h"
#include "tests/tapes/ContentFolderFixture.h"
#include "tests/tapes/ImpossibleThreadStacks.h"
#include "tests/tapes/TapeGate.h"
#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {
namespace {

constexpr int kModels = 4;
constexpr const char* kKeys[kModels] = {"choir", "cello", "flute", "violins"};
constexpr const char* kNotFoundLine = "[plugin] Spoolcraft: tapes.txt not found\n";
constexpr int32_t kBlockFrames = 512;

const char* const kAllModelsManifest =
    "tape choir\nnote 60 0 0 0 1.0\n"
    "tape cello\nnote 60 0 0 0 1.0\n"
    "tape flute\nnote 60 0 0 0 1.0\n"
    "tape violins\nnote 60 0 0 0 1.0\n";

// Key 60 of each model has a level of its own, so a note tells which model played it.
int16_t modelValue(int model) { return static_cast<int16_t>(4000 * (model + 1)); }
std::vector<uint8_t> modelTape(int model) { return constantTapeWav(modelValue(model), 4096); }
std::string tapeFile(int model) { return std::string("Tapes/") + kKeys[model] + "/60.wav"; }

// Sets SPOOLCRAFT_SYNC_LOAD for one test; no loader thread runs while the environment changes.
class SyncLoadVariable {
public:
    explicit SyncLoadVariable(const char* value) { setenv("SPOOLCRAFT_SYNC_LOAD", value, 1); }
    ~SyncLoadVariable() { unsetenv("SPOOLCRAFT_SYNC_LOAD"); }
    SyncLoadVariable(const SyncLoadVariable&) = delete;
    SyncLoadVariable& operator=(const SyncLoadVariable&) = delete;
};

class PluginLoading : public ::testing::Test {
protected:
    void SetUp() override {
        clearContent();
        host = std::make_unique<PluginHost>(PluginHost::modulePath());
        ASSERT_TRUE(host->ok()) << host->error();
        host->setSampleRate(44100.0f);
        host->setBlockSize(kBlockFrames);
        host->setParameter(kRelease, 0.0f);  // 5 ms: a released note is gone within a block
    }

    // Gates on key 60 of every model; the manifest lists all four.
    void gateEveryModel() {
        writeContentFile("tapes.txt", kAllModelsManifest);
        for (int model = 0; model < kModels; ++model)
            gates[static_cast<size_t>(model)] = std::make_unique<TapeGate>(contentFile(tapeFile(model)));
    }

    TapeGate& gate(int model) { return *gates[static_cast<size_t>(model)]; }

    void selectModel(int model) {
        host->setParameter(kModel, static_cast<float>(model) / 3.0f);
        host->setParameter(kModelB, static_cast<float>(model) / 3.0f);
    }

    // Plays key 60 for two blocks and releases it; the last frame of the held note, once its
    // attack is over. The note has ended when this returns.
    float playKey60() {
        host->sendMidi({noteOn(0, 60, 127)});
        playMono(*host, kBlockFrames);
        const float held = playMono(*host, kBlockFrames).back();
        host->sendMidi({noteOff(0, 60)});
        playMono(*host, kBlockFrames);
        return held;
    }

    // Plays key 60 again and again until it sounds; its level, or 0 after about ten seconds.
    float playUntilAudible() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            const float held = playKey60();
            if (held != 0.0f) return held;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0.0f;
    }

    // Declared before the gates: a failing test frees its gates first, which lets a waiting
    // loader go on, so that closing the plug-in never waits for ever.
    std::unique_ptr<PluginHost> host;
    std::array<std::unique_ptr<TapeGate>, kModels> gates;
};

TEST_F(PluginLoading, NotesBeforeTheirModelIsReadyAreIgnoredNotKept) {
    writeContentFile("tapes.txt", "tape choir\nnote 60 0 0 0 1.0\ntape cello\nnote 60 0 0 0 1.0\n");
    writeClicks("choir", 3000);
    TapeGate choir(contentFile(tapeFile(0)));
    TapeGate cello(contentFile(tapeFile(1)));

    host->resume();
    ASSERT_TRUE(choir.waitForLoader());
    // Neither the note nor its click: choir's clicks come with its tapes.
    host->sendMidi({noteOn(0, 60, 127)});
    EXPECT_EQ(peakOf(playMono(*host, kBlockFrames)), 0.0f);

    choir.feed(modelTape(0));
    // The loader is at cello's tape, so choir has been handed over.
    ASSERT_TRUE(cello.waitForLoader());
    // The note played while loading was dropped, not held back until now.
    EXPECT_EQ(peakOf(playMono(*host, kBlockFrames)), 0.0f);

    host->sendMidi({noteOn(0, 60, 127)});
    const std::vector<float> first = playMono(*host, kBlockFrames);
    EXPECT_GE(first[10], keyOnClickLevel(3001));  // one of the clicks 3001 to 3008, and the attack
    EXPECT_NEAR(first.back(), heldLevel(modelValue(0)), 1e-6);
    cello.feed(modelTape(1));
}

TEST_F(PluginLoading, ModelSetBeforeTheFirstPrepareLoadsFirstThenTheOthersInOrder) {
    gateEveryModel();
    host->setParameter(kModel, 1.0f);  // violins
    host->resume();

    const std::array<int, kModels> order = {3, 0, 1, 2};
    for (size_t step = 0; step < order.size(); ++step) {
        const int model = order[step];
        ASSERT_TRUE(gate(model).waitForLoader()) << "the loader never reached " << kKeys[model];
        for (size_t i = 0; i < step; ++i) {
            selectModel(order[i]);
            EXPECT_NEAR(playKey60(), heldLevel(modelValue(order[i])), 1e-6)
                << kKeys[order[i]] << " at " << kKeys[model];
        }
        selectModel(model);
        EXPECT_EQ(playKey60(), 0.0f) << kKeys[model] << " before its tapes were read";
        gate(model).feed(modelTape(model));
    }
    selectModel(2);
    EXPECT_NEAR(playUntilAudible(), heldLevel(modelValue(2)), 1e-6);
}

TEST_F(PluginLoading, ProgramChosenBeforeTheFirstPrepareDecidesTheFirstModel) {
    // The first factory program that plays another model than choir.
    int program = -1;
    int programModel = 0;
    for (int p = 0; p < host->effect()->numPrograms && program < 0; ++p) {
        host->setProgram(p);
        programModel = static_cast<int>(host->getParameter(kModel) * 3.0f + 0.5f);
        if (programModel != 0) program = p;
    }
    ASSERT_GE(program, 0);
    gateEveryModel();
    // The host chooses it once more, right after construction as far as the tapes know. Both
    // sounds come from its model, so that a note needs that model alone.
    host->setProgram(program);
    selectModel(programModel);
    host->setParameter(kBlend, 0.0f);
    host->resume();

    std::vector<int> order = {programModel};
    for (int model = 0; model < kModels; ++model) {
        if (model != programModel) order.push_back(model);
    }
    for (size_t step = 0; step < order.size(); ++step) {
        ASSERT_TRUE(gate(order[step]).waitForLoader()) << "the loader never reached " << kKeys[order[step]];
        // Silent before the program's model is in, sounding once the loader is past it.
        const float held = playKey60();
        if (step == 0) {
            EXPECT_EQ(held, 0.0f);
        } else {
            EXPECT_NE(held, 0.0f);
        }
        gate(order[step]).feed(modelTape(order[step]));
    }
}

// Closing while the loader reads the tapes of the given model (0: right after the first
// prepare, 1: between the first and the second model).
class ClosingWhileLoading : public PluginLoading, public ::testing::WithParamInterface<int> {};

TEST_P(ClosingWhileLoading, WaitsForTheModelInProgressAndLoadsNoMore) {
    const int inProgress = GetParam();
    gateEveryModel();
    host->resume();
    for (int model = 0; model < inProgress; ++model) {
        ASSERT_TRUE(gate(model).waitForLoader());
        gate(model).feed(modelTape(model));
    }
    ASSERT_TRUE(gate(inProgress).waitForLoader());
    if (inProgress > 0) {
        EXPECT_NEAR(playKey60(), heldLevel(modelValue(0)), 1e-6);
    }

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        host->close();
        closed.store(true);
    });
    // Time for a close that did not wait to be seen returning early.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(closed.load()) << "closed while the loader was still reading " << kKeys[inProgress];
    gate(inProgress).feed(modelTape(inProgress));

    // A loader that went on to the next model would wait at its gate, and the close with it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!closed.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(closed.load()) << "the loader went on after " << kKeys[inProgress];
    for (auto& g : gates) g.reset();
    closer.join();
}

INSTANTIATE_TEST_SUITE_P(Models, ClosingWhileLoading, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("rightAfterTheFirstPrepare")
                                                    : std::string("betweenTheFirstAndSecondModel");
                         });

TEST_F(PluginLoading, LaterPreparesStartNoSecondLoader) {
    writeContentFile("tapes.txt", "tape choir\nnote 60 0 0 0 1.0\n");
    TapeGate choir(contentFile(tapeFile(0)));
    host->resume();
    ASSERT_TRUE(choir.waitForLoader());
    // The loader waits at the gate, so a second one would still be running too.
    const size_t threads = threadCount();

    host->suspend();
    host->setSampleRate(48000.0f);
    host->resume();
    EXPECT_EQ(threadCount(), threads);
    // A rate change without resume: the next block prepares.
    host->setSampleRate(96000.0f);
    playMono(*host, kBlockFrames);
    EXPECT_EQ(threadCount(), threads);

    choir.feed(modelTape(0));
    EXPECT_NEAR(playUntilAudible(), heldLevel(modelValue(0)), 1e-6);
}

TEST_F(PluginLoading, SyncLoadSetButEmptyLoadsInsideResumeOnTheCallingThread) {
    writeContentFile("tapes.txt", "tape choir\nnote 60 0 0 0 1.0\n");
    TapeGate choir(contentFile(tapeFile(0)));
    const SyncLoadVariable variable("");
    const size_t threadsBefore = threadCount();
    std::atomic<bool> fed{false};
    size_t threadsWhileLoading = 0;
    std::thread feeder([&] {
        if (!choir.waitForLoader()) return;
        threadsWhileLoading = threadCount();
        fed.store(true);
        choir.feed(modelTape(0));
    });
    host->resume();
    const bool fedBeforeResumeReturned = fed.load();
    feeder.join();
    EXPECT_TRUE(fedBeforeResumeReturned);
    EXPECT_EQ(threadsWhileLoading, threadsBefore + 1) << "only the feeder was added";
    // Ready from the first block on.
    host->sendMidi({noteOn(0, 60, 127)});
    playMono(*host, kBlockFrames);
    EXPECT_NEAR(playMono(*host, kBlockFrames).back(), heldLevel(modelValue(0)), 1e-6);
}

TEST_F(PluginLoading, SyncLoadReportsAMissingManifestOnceBeforeResumeReturns) {
    const SyncLoadVariable variable("1");
    StderrCapture errors;
    host->resume();
    EXPECT_EQ(errors.text(), kNotFoundLine);
    host->setSampleRate(48000.0f);
    host->resume();
    playMono(*host, kBlockFrames);
    EXPECT_EQ(errors.text(), kNotFoundLine);
    EXPECT_EQ(playKey60(), 0.0f);
}

TEST_F(PluginLoading, RefusedLoaderThreadLeavesThePluginSilentAndRunning) {
    writeContentFile("tapes.txt", "tape choir\nnote 60 0 0 0 1.0\n");
    writeContentFile(tapeFile(0), modelTape(0));
    StderrCapture errors;
    {
        const ImpossibleThreadStacks stacks;
        if (!stacks.refused()) GTEST_SKIP() << "this system starts threads with any stack size";
        host->resume();
    }
    const size_t threads = threadCount();
    EXPECT_EQ(playKey60(), 0.0f);
    // No second attempt at the next prepare either.
    host->setSampleRate(48000.0f);
    host->resume();
    EXPECT_EQ(threadCount(), threads);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(playKey60(), 0.0f);
    EXPECT_EQ(errors.text(), "");
    host->close();
}

}  // namespace
}  // namespace spoolcraft::test
