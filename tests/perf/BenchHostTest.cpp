// The bench host plays what the performance figures are counted on: every scenario runs to
// the end with the expected frame count and, when notes are held, audible output; wrong
// arguments get a usage message and status 2, an unplayable setup status 1. Its speed is
// not tested here (scripts/perf-figures.sh measures it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/instrument/TestContent.h"
#include "tests/support/ContentFolder.h"
#include "tests/support/PluginHost.h"
#include "tests/tapes/ChildProcess.h"

namespace spoolcraft::test {
namespace {

// Gives an empty string when the variable is unset, because building a std::string from a null
// pointer is undefined. The first test asserts on that.
std::string benchHost() {
    const char* path = std::getenv("SPOOLCRAFT_BENCH_HOST");
    return path ? path : "";
}

// The -1 defaults are values a good report never holds. Once extraction fails, later fields keep
// them, so a cut-off line fails the comparisons instead of passing as 0 notes or a peak of 0.
struct Report {
    std::string scenario;
    int notes = -1;
    long long frames = -1;
    double peak = -1.0;
};

// "scenario full notes 40 frames 4864 peak 0.081"
Report parseReport(const std::string& line) {
    Report r;
    std::istringstream in(line);
    // The classic locale keeps the point as decimal sign, whatever the global locale of the test
    // process is.
    in.imbue(std::locale::classic());
    std::string word;
    in >> word >> r.scenario >> word >> r.notes >> word >> r.frames >> word >> r.peak;
    return r;
}

class BenchHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() { empty = std::make_unique<test::ContentFolder>(); }
    static void TearDownTestSuite() { empty.reset(); }

    // MPC_PLUGIN_FOLDER is passed without a value, so that a test's content folder comes from its
    // --folder argument and not from the caller's environment.
    static ChildResult run(const std::vector<std::string>& arguments) {
        return runChild(benchHost(), arguments, {{"MPC_PLUGIN_FOLDER", std::nullopt}}, true);
    }

    // One folder serves the whole suite: it is made before the first test and released after the
    // last, so tests may only read it.
    static inline std::unique_ptr<test::ContentFolder> empty;
};

TEST_F(BenchHost, PlaysEveryScenarioToTheEnd) {
    ASSERT_FALSE(benchHost().empty()) << "SPOOLCRAFT_BENCH_HOST is not set";
    struct Case {
        const char* scenario;
        const char* notes;
        // Differs from the --notes value for idle and silent: the host prints 0 there, even when
        // 40 was asked for.
        int expectedNotes;
        bool sounds;
    };
    // The row with 3 notes shows that --notes takes effect, since 40 is also the host's default.
    const Case cases[] = {
        {"full", "40", 40, true}, {"effects-off", "40", 40, true}, {"effects-off", "3", 3, true},
        {"idle", "40", 0, false}, {"silent", "40", 0, false},
    };
    for (const Case& c : cases) {
        // 0.1 s is 37.5 blocks of 128 frames at 48 kHz: the nearest whole number of blocks.
        const ChildResult child = run(
            {test::PluginHost::modulePath(), c.scenario, "0.1", "--notes", c.notes, "--folder", testPluginFolder()});
        ASSERT_TRUE(child.started);
        EXPECT_EQ(child.exitCode, 0) << c.scenario << ": " << child.errors;
        const Report report = parseReport(child.output);
        EXPECT_EQ(report.scenario, c.scenario) << child.output;
        EXPECT_EQ(report.notes, c.expectedNotes) << child.output;
        // 0.1 * 48000 / 128 = 37.5, and llround takes halves away from zero, so 38 blocks or 4864
        // frames are reported.
        EXPECT_EQ(report.frames, 38 * 128) << child.output;
        if (c.sounds) {
            // Twice the host's own limit of 0.005, so this asks for more than exit status 0
            // already proves.
            EXPECT_GT(report.peak, 0.01) << c.scenario << ": " << child.output;
        } else {
            // An exact comparison works because the host prints six decimals: a peak below
            // 0.0000005 reads back as 0.
            EXPECT_EQ(report.peak, 0.0) << c.scenario << ": nothing was played, nothing may sound";
        }
    }
}

// The host checks its arguments before it loads the plug-in, so each case ends with status 2
// without rendering anything.
TEST_F(BenchHost, WrongArgumentsGetAUsageMessage) {
    const std::string plugin = test::PluginHost::modulePath();
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // The numeric cases sit at the edges: 0 and 3601 seconds, 0 and 41 notes. A NaN compares false
    // with everything, which is why the host tests !(seconds > 0.0) and not seconds <= 0.0.
    const Case cases[] = {
        {{}, "PLUGIN, SCENARIO and SECONDS are required"},
        {{plugin, "full"}, "PLUGIN, SCENARIO and SECONDS are required"},
        {{plugin, "loud", "1"}, "unknown scenario \"loud\""},
        {{plugin, "full", "0"}, "SECONDS expects a number above 0 and up to 3600, got \"0\""},
        {{plugin, "full", "-1"}, "got \"-1\""},
        {{plugin, "full", "2,5"}, "got \"2,5\""},
        {{plugin, "full", "nan"}, "got \"nan\""},
        {{plugin, "full", "3601"}, "got \"3601\""},
        {{plugin, "full", "1", "--notes", "41"}, "--notes expects a whole number from 1 to 40, got \"41\""},
        {{plugin, "full", "1", "--notes", "0"}, "got \"0\""},
        {{plugin, "full", "1", "--notes"}, "--notes needs a value"},
        {{plugin, "full", "1", "extra"}, "unexpected argument \"extra\""},
    };
    for (const Case& c : cases) {
        const ChildResult child = run(c.arguments);
        ASSERT_TRUE(child.started);
        EXPECT_EQ(child.exitCode, 2) << child.errors;
        EXPECT_NE(child.errors.find(c.message), std::string::npos) << child.errors;
        EXPECT_NE(child.errors.find("usage: spoolcraft-bench"), std::string::npos) << child.errors;
        // Usage text belongs on stderr; stdout carries only report lines for whoever reads them.
        EXPECT_EQ(child.output, "");
    }
}

TEST_F(BenchHost, AnUnplayableSetupFails) {
    struct Case {
        std::string plugin;
        std::string folder;
        const char* message;
    };
    // The two rows fail at different stages. The first stops at loading; the second loads and
    // renders, then falls below the audible peak, after its report line is already printed. That
    // is why stdout is not checked here.
    const Case cases[] = {
        {"/nonexistent/spoolcraft.so", testPluginFolder(), "cannot load /nonexistent/spoolcraft.so"},
        {test::PluginHost::modulePath(), empty->pluginFolder(), "the notes are silent"},
    };
    for (const Case& c : cases) {
        const ChildResult child = run({c.plugin, "full", "0.1", "--folder", c.folder});
        ASSERT_TRUE(child.started);
        EXPECT_EQ(child.exitCode, 1) << child.errors;
        EXPECT_NE(child.errors.find(c.message), std::string::npos) << child.errors;
    }
}

}  // namespace
}  // namespace spoolcraft::test
