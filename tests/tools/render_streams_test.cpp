// A render that is interrupted leaves nothing behind, and one to standard output streams
// as it renders: both watched on a stand-in plug-in slowed to a millisecond a block, with
// a tail far longer than any test waits for.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/support/BackgroundTool.h"
#include "tests/tools/support/ToolPaths.h"

namespace spoolcraft::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 60s;

// Waits, looking every few milliseconds, until the condition holds; false after kPatience.
template <typename Condition>
bool eventually(Condition condition) {
    for (auto waited = 0ms; waited < kPatience; waited += 5ms) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

std::vector<std::string> slowRender(const std::string& output) {
    return {renderTool(), fakePlugin("instrument"), "--phrase", "C4:1", "--tail", "600", "-q", "-o", output};
}

class Interrupted : public ::testing::TestWithParam<int> {};

TEST_P(Interrupted, RenderLeavesNoTemporaryFile) {
    TempFolder folder;
    BackgroundTool render(slowRender(folder.file("keep.wav")), {"FAKE_SLOW=1"});
    ASSERT_TRUE(eventually([&] { return !folder.entries().empty(); })) << render.err();
    ASSERT_TRUE(folder.entries().front().rfind(".keep.wav.", 0) == 0) << folder.entries().front();
    render.signal(GetParam());
    EXPECT_EQ(render.waitForExit(kPatience), -1);  // ended by the signal, as without the cleanup
    EXPECT_TRUE(folder.entries().empty()) << folder.entries().front();
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "Sigint" : "Sigterm"; });

TEST(Streaming, StandardOutputGetsTheWavWhileItRenders) {
    BackgroundTool render(slowRender("-"), {"FAKE_SLOW=1"});
    // A header and the first blocks arrive long before the 600 s tail is rendered.
    constexpr size_t kHeaderBytes = 44;
    EXPECT_TRUE(eventually([&] { return render.out().size() > kHeaderBytes + 4096; })) << render.err();
    EXPECT_TRUE(render.running());
    const std::string head = render.out().substr(0, kHeaderBytes);
    EXPECT_EQ(head.substr(0, 4), "RIFF");
    EXPECT_EQ(head.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(head.substr(36, 8), std::string("data\xFF\xFF\xFF\xFF", 8));  // length unknown while streaming
    render.signal(SIGTERM);
    EXPECT_EQ(render.waitForExit(kPatience), -1);
}

uint32_t littleEndianAt(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

TEST(Streaming, StandardOutputThatIsAFileGetsTheRealSizesAtTheEnd) {
    TempFolder folder;
    const ToolRun run = runTool({"/bin/sh", "-c", "exec \"$0\" \"$1\" --phrase A4:1 --tail 0 -o - > \"$2\"",
                                 renderTool(), fakePlugin("instrument"), folder.file("take.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string bytes = readText(folder.file("take.wav"));
    ASSERT_EQ(bytes.size(), 44u + 22051u * 2u * 3u);  // 24-bit stereo
    EXPECT_EQ(littleEndianAt(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(littleEndianAt(bytes, 40), bytes.size() - 44);
}

}  // namespace
}  // namespace spoolcraft::test
