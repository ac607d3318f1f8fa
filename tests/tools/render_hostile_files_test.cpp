// A MIDI file or a state file that would hold or flood the reader: a FIFO, a link to
// /dev/zero, a sparse file past the bound. The render host reads none of them, names the
// file and why, and returns (ctest's timeout is the hang detector).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/support/ToolPaths.h"

namespace spoolcraft::test {
namespace {

struct HostileInput {
    const char* name;
    const char* option;  // --midi or --load-state
    const char* what;    // as the message names it
    int kind;            // 0 FIFO, 1 link to /dev/zero, 2 sparse file of 1 GiB
    const char* reason;
};

class RenderHostileFiles : public ::testing::TestWithParam<HostileInput> {};

TEST_P(RenderHostileFiles, AreNamedAndNotRead) {
    const HostileInput& input = GetParam();
    TempFolder folder;
    const std::string path = folder.file("input");
    switch (input.kind) {
        case 0: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        case 1: std::filesystem::create_symlink("/dev/zero", path); break;
        default:
            writeBytes(path, "MThd");
            std::filesystem::resize_file(path, uintmax_t{1} << 30);
            break;
    }
    const ToolRun run =
        runTool({renderTool(), fakePlugin("instrument"), input.option, path, "-o", folder.file("out.wav")},
                {"HOME=" + folder.path()});
    EXPECT_NE(run.exitCode, 0);
    const std::string expected = std::string("cannot read ") + input.what + " '" + path + "': " + input.reason;
    EXPECT_TRUE(contains(run.err, expected)) << run.err;
    EXPECT_FALSE(fileExists(folder.file("out.wav")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderHostileFiles,
    ::testing::Values(HostileInput{"MidiFifo", "--midi", "MIDI file", 0, "not a regular file"},
                      HostileInput{"MidiDevZero", "--midi", "MIDI file", 1, "not a regular file"},
                      HostileInput{"MidiSparse", "--midi", "MIDI file", 2, "larger than 16 MB"},
                      HostileInput{"StateFifo", "--load-state", "state file", 0, "not a regular file"},
                      HostileInput{"StateDevZero", "--load-state", "state file", 1, "not a regular file"},
                      HostileInput{"StateSparse", "--load-state", "state file", 2, "larger than 8 MB"}),
    [](const ::testing::TestParamInfo<HostileInput>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spoolcraft::test
