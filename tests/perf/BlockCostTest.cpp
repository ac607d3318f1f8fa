// The block-cost program plays the whole script through the built plug-in: one line per
// block for every measure it takes, the same output checksum for every play, a summary with
// every phase, and clear answers to wrong arguments. Its figures are not tested here
// (scripts/block-costs.sh reads them).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/instrument/TestContent.h"
#include "tests/perf/BlockScript.h"
#include "tests/support/ContentFolder.h"
#include "tests/support/PluginHost.h"
#include "tests/tapes/ChildProcess.h"

namespace spoolcraft::test {
namespace {

ChildResult runBlocks(const std::vector<std::string>& arguments) {
    const char* program = std::getenv("SPOOLCRAFT_BLOCKS");
    return runChild(program ? program : "", arguments, {{"MPC_PLUGIN_FOLDER", std::nullopt}}, true);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A file of this process's own: ctest runs the ARM tests twice at once (two runtimes), and the
// two must not write each other's files.
std::string ownTempFile(const std::string& name) {
    return ::testing::TempDir() + name + "-" + std::to_string(::getpid());
}

std::string checksumOf(const ChildResult& child) {
    const size_t at = child.errors.find("output checksum ");
    return at == std::string::npos ? "" : child.errors.substr(at + 16, 16);
}

#if defined(__SANITIZE_THREAD__)
constexpr bool kPagesWatchable = false;  // the sanitizer writes its own memory on every access
#else
constexpr bool kPagesWatchable = true;
#endif
// The ARM builds are tested under qemu-user, whose emulated write faults do not leave every
// store of the faulting instruction as it was (the output differs from run to run). The page
// measure is taken natively (scripts/block-costs.sh counts the ARM blocks by instructions).
#if defined(__arm__) || defined(__aarch64__)
constexpr bool kPagesUnderEmulation = true;
#else
constexpr bool kPagesUnderEmulation = false;
#endif

TEST(BlockCosts, EveryMeasureGivesEveryBlockAndTheSummaryEveryPhase) {
    const size_t blocks = perf::blockScript().size();
    const ChildResult list = runBlocks({"--list"});
    ASSERT_EQ(list.exitCode, 0) << list.errors;
    ASSERT_EQ(lines(list.output).size(), blocks);

    std::string checksum;
    for (const char* measure : {"ns", "pages"}) {
        SCOPED_TRACE(measure);
        if (std::string(measure) == "pages" && kPagesUnderEmulation) continue;
        const ChildResult child =
            runBlocks({test::PluginHost::modulePath(), "--folder", testPluginFolder(), "--measure", measure});
        if (std::string(measure) == "pages" && !kPagesWatchable) {
            EXPECT_EQ(child.exitCode, 1);
            EXPECT_NE(child.errors.find("cannot watch the process's memory"), std::string::npos) << child.errors;
            continue;
        }
        ASSERT_EQ(child.exitCode, 0) << child.errors;
        const std::vector<std::string> rows = lines(child.output);
        ASSERT_EQ(rows.size(), blocks);
        for (size_t i = 0; i < blocks; ++i) {
            std::istringstream row(rows[i]);
            size_t index = 0;
            std::string phase;
            int inPhase = -1;
            double value = -1.0;
            row >> index >> phase >> inPhase >> value;
            ASSERT_EQ(index, i) << rows[i];
            EXPECT_EQ(phase, perf::phaseName(perf::blockScript()[i].phase)) << rows[i];
            EXPECT_GT(value, 0.0) << rows[i];  // every block takes time and writes its output
        }
        // Measuring does not change what is played.
        if (checksum.empty()) checksum = checksumOf(child);
        EXPECT_EQ(checksumOf(child), checksum);
        EXPECT_EQ(checksum.size(), 16u) << child.errors;

        const std::string file = ownTempFile(std::string("block-costs-") + measure);
        std::ofstream(file) << child.output;
        const ChildResult summary = runBlocks({"summary", file, "--title", "test"});
        ASSERT_EQ(summary.exitCode, 0) << summary.errors;
        for (int p = 0; p < perf::kPhaseCount; ++p)
            EXPECT_NE(summary.output.find(std::string("| ") + perf::phaseName(static_cast<perf::Phase>(p)) + " |"),
                      std::string::npos)
                << summary.output;
        std::remove(file.c_str());
    }
}

TEST(BlockCosts, StopsRightAfterTheBlockAsked) {
    for (const char* block : {"-1", "0", "20"}) {
        const ChildResult child =
            runBlocks({test::PluginHost::modulePath(), "--folder", testPluginFolder(), "--stop-after", block});
        EXPECT_EQ(child.exitCode, 0) << block << ": " << child.errors;
        EXPECT_EQ(child.output, "");
        EXPECT_EQ(checksumOf(child), "") << "a stopped play does not reach the end";
    }
}

TEST(BlockCosts, WrongArgumentsGetAUsageMessage) {
    const std::string plugin = test::PluginHost::modulePath();
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{}, 2, "give either PLUGIN or --soundfont SF2"},
        {{plugin, "--soundfont", "x.sf2"}, 2, "give either PLUGIN or --soundfont SF2"},
        {{plugin, "--measure", "cycles"}, 2, "--measure expects none, ns, pages or callgrind, got \"cycles\""},
        {{plugin, "--runs", "3"}, 2, "--runs is for --measure ns"},
        {{plugin, "--measure", "ns", "--runs", "0"}, 2, "--runs expects a whole number from 1 to 100, got \"0\""},
        {{plugin, "--stop-after", "-2"}, 2, "--stop-after expects a block index from -1, got \"-2\""},
        {{plugin, "--folder"}, 2, "--folder needs a value"},
        {{plugin, "--fast"}, 2, "unknown option \"--fast\""},
        {{plugin, "extra"}, 2, "unexpected argument \"extra\""},
        {{"summary"}, 2, "summary needs a FILE"},
        {{"summary", "/nonexistent/costs"}, 1, "cannot read /nonexistent/costs"},
        {{"/nonexistent/spoolcraft.so"}, 1, "cannot load /nonexistent/spoolcraft.so"},
        {{"--soundfont", "/nonexistent/x.sf2"}, 1, ""},
    };
    for (const Case& c : cases) {
        const ChildResult child = runBlocks(c.arguments);
        ASSERT_TRUE(child.started);
        EXPECT_EQ(child.exitCode, c.exitCode) << child.errors;
        EXPECT_NE(child.errors.find(c.message), std::string::npos) << child.errors;
        if (c.exitCode == 2) {
            EXPECT_NE(child.errors.find("usage: spoolcraft-blocks"), std::string::npos);
        }
        EXPECT_EQ(child.output, "");
    }
}

TEST(BlockCosts, ASummaryNeedsSteadyBlocksAndWellFormedLines) {
    const std::string file = ownTempFile("block-costs-bad");
    const std::pair<const char*, const char*> cases[] = {
        {"20 chord 0 500\n", "has no steady block to compare with"},
        {"300 held 250 100\nnot a line\n", "not a block line: not a line"},
        {"99999 held 0 100\n", "not a block line"},
    };
    for (const auto& [content, message] : cases) {
        std::ofstream(file) << content;
        const ChildResult child = runBlocks({"summary", file});
        EXPECT_EQ(child.exitCode, 1) << content;
        EXPECT_NE(child.errors.find(message), std::string::npos) << child.errors;
    }
    std::remove(file.c_str());
}

}  // namespace
}  // namespace spoolcraft::test
