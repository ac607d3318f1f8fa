// The reference pages: the committed ones say what the built plug-in says, and the writer
// notices a page that does not.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/support/ToolPaths.h"

namespace spoolcraft::test {
namespace {

// Takes the plug-in's own account of itself from the render tool's standard output. The exit code
// is only an EXPECT, so parsing still goes ahead after a failed run, and output that is not JSON
// then throws and fails the calling test.
nlohmann::json descriptor() {
    const ToolRun run = runTool({renderTool(), spoolcraftPlugin(), "--descriptor"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return nlohmann::json::parse(run.out);
}

// The table rows of a page: lines that start with "| " and a digit.
std::vector<std::string> rows(const std::string& page) {
    // The header and separator rows of a table drop out because their third character is no digit,
    // while "| 0 | ..." stays. The size test comes first because line[2] is read after it. Rows
    // keep the order of the page, which the tests below use as the index.
    std::vector<std::string> found;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 2 && line.rfind("| ", 0) == 0 && line[2] >= '0' && line[2] <= '9') found.push_back(line);
    }
    return found;
}

TEST(ReferencePages, TheCommittedPagesSayWhatThePluginSays) {
    const ToolRun run = runTool({docsTool(), spoolcraftPlugin(), committedDocs(), "--check"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Exit code 0 alone would let a warning pass, so the error stream must be empty as well.
    EXPECT_EQ(run.err, "");
}

TEST(ReferencePages, ListEveryParameterAndProgramOfTheDescriptor) {
    TempFolder folder;
    ASSERT_EQ(runTool({docsTool(), spoolcraftPlugin(), folder.path(), "-q"}).exitCode, 0);
    const nlohmann::json plugin = descriptor();
    const std::vector<std::string> parameters = rows(readText(folder.file("parameters.md")));
    // This has to be an ASSERT: the loop uses one index for both the rows and the descriptor's
    // list.
    ASSERT_EQ(parameters.size(), plugin["params"].size());
    for (size_t i = 0; i < parameters.size(); ++i) {
        const auto& param = plugin["params"][i];
        // For a parameter 0 with id gain, name Gain and kind float, the row must begin "| 0 |
        // `gain` | Gain | float | ". What follows the kind is free, apart from the choices looked
        // for below.
        const std::string start = "| " + std::to_string(i) + " | `" + param["id"].get<std::string>() + "` | " +
                                  param["name"].get<std::string>() + " | " + param["kind"].get<std::string>() + " | ";
        // rfind with position 0 can match only at the start, so this is a starts-with test.
        EXPECT_EQ(parameters[i].rfind(start, 0), 0u) << parameters[i];
        for (const auto& choice : param["choices"]) EXPECT_TRUE(contains(parameters[i], choice.get<std::string>()));
    }
    const std::vector<std::string> programs = rows(readText(folder.file("programs.md")));
    ASSERT_EQ(programs.size(), plugin["programs"].size());
    for (size_t n = 0; n < programs.size(); ++n) {
        const std::string start =
            "| " + std::to_string(n) + " | " + plugin["programs"][n]["name"].get<std::string>() + " | ";
        EXPECT_EQ(programs[n].rfind(start, 0), 0u) << programs[n];
    }
}

// What a program's row says it sets is what selecting the program does.
TEST(ReferencePages, AProgramRowSetsWhatTheProgramSets) {
    TempFolder folder;
    ASSERT_EQ(runTool({docsTool(), spoolcraftPlugin(), folder.path(), "-q"}).exitCode, 0);
    // Row 5 is program 5 because the numbering starts at 0; at() throws if the page has fewer
    // rows.
    const std::string row = rows(readText(folder.file("programs.md"))).at(5);
    std::vector<std::string> viaSet = {renderTool(), spoolcraftPlugin(), "--list-params"};
    // Here at is an opening backtick. In "x `a=1`, `b=2`" it is 2, the closing one is 6, and
    // substr(3, 3) gives a=1; the search then goes on from 7 and finds the next opening one at 9.
    // The walk counts on backticks coming in pairs.
    for (size_t at = row.find('`'); at != std::string::npos; at = row.find('`', row.find('`', at + 1) + 1)) {
        viaSet.push_back("--set");
        viaSet.push_back(row.substr(at + 1, row.find('`', at + 1) - at - 1));
    }
    // Three entries are there before the loop, so more than three means that at least one setting
    // was read from the row.
    ASSERT_GT(viaSet.size(), 3u) << row;
    const ToolRun set = runTool(viaSet);
    const ToolRun program = runTool({renderTool(), spoolcraftPlugin(), "--program", "5", "--list-params"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    ASSERT_EQ(program.exitCode, 0) << program.err;
    // Both runs print the full parameter list, so a setting the row gets wrong shows up as a
    // difference in the text.
    EXPECT_EQ(set.out, program.out);
}

struct StaleCase {
    const char* name;
    const char* page;     // the page spoiled
    const char* content;  // nullptr: the page is missing
};

class StalePages : public ::testing::TestWithParam<StaleCase> {};

// Each case starts from pages just written by the tool, so the one page spoiled here is the only
// reason for the check to fail.
TEST_P(StalePages, AreNamedAndFailTheCheck) {
    TempFolder folder;
    ASSERT_EQ(runTool({docsTool(), spoolcraftPlugin(), folder.path(), "-q"}).exitCode, 0);
    const std::string page = folder.file(GetParam().page);
    if (GetParam().content != nullptr) {
        // The text is added to the end, so everything the tool wrote is still there and only the
        // extra row can be noticed.
        writeBytes(page, readText(page) + GetParam().content);
    } else {
        ASSERT_EQ(::remove(page.c_str()), 0);
    }
    const ToolRun run = runTool({docsTool(), spoolcraftPlugin(), folder.path(), "--check"});
    EXPECT_EQ(run.exitCode, 1);
    // The message must carry the full path of the page, not just its file name.
    EXPECT_TRUE(contains(run.err, page + " is not what the plug-in says")) << run.err;
    EXPECT_TRUE(contains(run.err, "--target docs")) << run.err;
}

// The lambda makes the case name the end of the test's name, as in
// AreNamedAndFailTheCheck/MissingPrograms. GoogleTest accepts only letters, digits and underscores
// there.
INSTANTIATE_TEST_SUITE_P(Cases, StalePages,
                         ::testing::Values(StaleCase{"EditedParameters", "parameters.md", "| 57 | `extra` |\n"},
                                           StaleCase{"MissingPrograms", "programs.md", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spoolcraft::test
