// A content folder copied onto the device from anywhere: a FIFO, a link to /dev/zero or a
// huge sparse file standing as a tape, a click or tapes.txt, through the shipped plug-in.
// The loader skips each like an unreadable file, silently: closing returns promptly with
// the loader in the background, switching on returns with synchronous loading, memory
// stays bounded, and the readable tapes beside them play. The time bound is a hang
// detector, far above any real load.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "instrument/ParameterIndex.h"
#include "tests/instrument/PlayingSupport.h"
#include "tests/instrument/StderrCapture.h"
#include "tests/support/PluginHost.h"
#include "tests/tapes/ContentFolderFixture.h"
#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {
namespace {

constexpr int32_t kBlockFrames = 512;
constexpr auto kHangBound = std::chrono::seconds(10);
// Far below what reading any of the files would take (the sparse one is 1 GiB, /dev/zero
// has no end), far above what loading the small tapes takes.
constexpr long kRssGrowthBoundKb = 256 * 1024;
constexpr int16_t kGoodValue = 9000;

enum class Kind { Fifo, ZeroLink, Sparse };

struct Case {
    const char* name;
    Kind kind;
    const char* place;  // relative to the content folder
};

// Tapes.txt names keys 60 and 62 of the choir; 62 is a good tape, the hostile file stands
// as the place named.
const Case kCases[] = {
    {"FifoAsTape", Kind::Fifo, "Tapes/choir/60.wav"},
    {"ZeroLinkAsTape", Kind::ZeroLink, "Tapes/choir/60.wav"},
    {"SparseAsTape", Kind::Sparse, "Tapes/choir/60.wav"},
    {"FifoAsClick", Kind::Fifo, "Tapes/choir/click1.wav"},
    {"ZeroLinkAsClick", Kind::ZeroLink, "Tapes/choir/click1.wav"},
    {"FifoAsManifest", Kind::Fifo, "tapes.txt"},
    {"ZeroLinkAsManifest", Kind::ZeroLink, "tapes.txt"},
    {"SparseAsManifest", Kind::Sparse, "tapes.txt"},
};

bool hostileManifest(const Case& c) { return std::string(c.place) == "tapes.txt"; }

void makeHostile(Kind kind, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::remove(path);
    switch (kind) {
        case Kind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        case Kind::ZeroLink: std::filesystem::create_symlink("/dev/zero", path); break;
        case Kind::Sparse:
            std::ofstream(path, std::ios::binary) << "RIFF";
            std::filesystem::resize_file(path, uintmax_t{1} << 30);
            break;
    }
}

void writeFolder(const Case& c) {
    clearContent();
    writeContentFile("tapes.txt", "tape choir\nnote 60 0 0 0 1.0\nnote 62 0 0 0 1.0\n");
    writeConstantTape("choir", "62", kGoodValue, 4096);
    makeHostile(c.kind, contentFile(c.place));
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs the call on a thread of its own and waits for it up to kHangBound. A call that does
// not return fails the test and ends the program: the thread cannot be taken back.
template <class Call>
void expectReturns(const char* what, Call call) {
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(kHangBound) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not return within " << kHangBound.count() << " s";
        std::_Exit(1);
    }
    done.get();
}

class SyncLoad {
public:
    SyncLoad() { setenv("SPOOLCRAFT_SYNC_LOAD", "1", 1); }
    ~SyncLoad() { unsetenv("SPOOLCRAFT_SYNC_LOAD"); }
    SyncLoad(const SyncLoad&) = delete;
    SyncLoad& operator=(const SyncLoad&) = delete;
};

std::unique_ptr<PluginHost> openHost() {
    auto host = std::make_unique<PluginHost>(PluginHost::modulePath());
    EXPECT_TRUE(host->ok()) << host->error();
    host->setSampleRate(44100.0f);
    host->setBlockSize(kBlockFrames);
    return host;
}

float heldLevelOf(PluginHost& host, uint8_t key) {
    host.sendMidi({noteOn(0, key, 127)});
    playMono(host, kBlockFrames);
    const float held = playMono(host, kBlockFrames).back();
    host.sendMidi({noteOff(0, key)});
    playMono(host, 4 * kBlockFrames);
    return held;
}

class HostileContent : public ::testing::TestWithParam<Case> {};

TEST_P(HostileContent, ClosingWhileTheLoaderRunsReturnsPromptlyInBoundedMemory) {
    writeFolder(GetParam());
    const long rssBefore = peakRssKb();
    std::unique_ptr<PluginHost> host = openHost();
    ASSERT_TRUE(host->ok());
    host->setParameter(kRelease, 0.0f);
    host->resume();
    // Closed once the loader is past the hostile file: when the good tape plays, which
    // follows it (a manifest that cannot be read never lets anything play).
    if (!hostileManifest(GetParam())) {
        const auto deadline = std::chrono::steady_clock::now() + kHangBound;
        while (heldLevelOf(*host, 62) == 0.0f && std::chrono::steady_clock::now() < deadline) {
        }
        EXPECT_NEAR(heldLevelOf(*host, 62), heldLevel(kGoodValue, 62), 1e-6);
    }
    expectReturns("effClose", [&host] { host->close(); });
    host.reset();
    EXPECT_LT(peakRssKb() - rssBefore, kRssGrowthBoundKb);
}

TEST_P(HostileContent, SwitchingOnWithSynchronousLoadingReturnsAndSkipsTheFileSilently) {
    const Case& c = GetParam();
    writeFolder(c);
    const long rssBefore = peakRssKb();
    SyncLoad sync;
    std::unique_ptr<PluginHost> host = openHost();
    ASSERT_TRUE(host->ok());
    host->setParameter(kRelease, 0.0f);
    StderrCapture messages;
    expectReturns("switching on", [&host] { host->resume(); });
    EXPECT_LT(peakRssKb() - rssBefore, kRssGrowthBoundKb);
    if (hostileManifest(c)) {
        // Skipped like a missing manifest: its one message, and every note silent.
        EXPECT_EQ(messages.text(), "[plugin] Spoolcraft: tapes.txt not found\n");
        EXPECT_EQ(heldLevelOf(*host, 62), 0.0f);
    } else {
        EXPECT_EQ(messages.text(), "");
        EXPECT_NEAR(heldLevelOf(*host, 62), heldLevel(kGoodValue, 62), 1e-6);
        if (std::string(c.place).ends_with("60.wav")) {
            EXPECT_EQ(heldLevelOf(*host, 60), 0.0f);
        }
    }
    expectReturns("effClose", [&host] { host->close(); });
}

INSTANTIATE_TEST_SUITE_P(Files, HostileContent, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spoolcraft::test
