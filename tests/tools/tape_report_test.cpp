// spoolcraft-tapes report, opened in a real browser: Debian's chromium loads the written page
// from disk, and the tests read the DOM it built, its console and a screenshot. A folder with
// planted faults (a missing tape, a one-shot key, a file that is no WAV, a model without a
// section, a folder name full of markup and control bytes) must show each of them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <regex>
#include <vector>

#include "tests/tools/support/HeadlessBrowser.h"
#include "tests/tools/support/TapeFixtures.h"
#include "tests/tools/support/ToolPaths.h"
#include "tools/common/HtmlText.h"

namespace spoolcraft::test {
namespace {

namespace fs = std::filesystem;

// Counts matches that do not overlap, because the search resumes behind each one: "aa" in "aaa"
// counts once. The part must not be empty, or the search would never move on.
size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The part of the page between a model's section start and the section's end.
std::string modelPart(const std::string& dom, const std::string& model) {
    // The closing quote belongs to the searched text, so an id that merely begins with the model's
    // name does not match.
    const size_t start = dom.find("<section class=\"model\" id=\"model-" + model + "\"");
    // Without this return, substr would get npos as its start and throw. With the empty string,
    // the counts of a missing section come out as 0.
    if (start == std::string::npos) return "";
    // Cuts at the first closing tag after the start, so a nested section would end the part early.
    return dom.substr(start, dom.find("</section>", start) - start);
}

// The grid's cells of a model: key to state.
std::map<int, std::string> gridStates(const std::string& part) {
    // The part must hold a grid: without one, start is npos and substr throws std::out_of_range,
    // which ends the test as a failure.
    const size_t start = part.find("<div class=\"grid\"");
    // The grid ends at the first closing div, so its cells must not hold a div of their own; any
    // cell behind one would be lost.
    const std::string grid = part.substr(start, part.find("</div>", start) - start);
    std::map<int, std::string> states;
    // The two attributes must stand next to each other in this order. For example, data-key="60"
    // data-state="loops" becomes the entry 60 to "loops".
    const std::regex cell("data-key=\"(\\d+)\" data-state=\"(\\w+)\"");
    for (auto it = std::sregex_iterator(grid.begin(), grid.end(), cell); it != std::sregex_iterator(); ++it) {
        // A key that shows up twice overwrites its first entry, so the size of the map counts
        // distinct keys, not cells.
        states[std::stoi((*it)[1])] = (*it)[2];
    }
    return states;
}

// A key's article in the page, as far as the next article.
std::string keyPart(const std::string& dom, const std::string& model, int key) {
    // The quotes on both sides keep key 6 from matching the id of key 60.
    const size_t start = dom.find("id=\"" + model + "-" + std::to_string(key) + "\"");
    if (start == std::string::npos) return "";
    return dom.substr(start, dom.find("</article>", start) - start);
}

// Pairs a private copy of the demo folder, which a test may damage, with a separate folder for the
// page and its screenshot. Tests change the copy first and then call reportDom, which checks
// everything that holds for any report and hands back the DOM for the checks of the single test.
class ReportInBrowser : public DemoFolderCopy {
protected:
    void SetUp() override {
        // The skip returns before the base class sets up its folder, and googletest then leaves
        // out the test body as well.
        if (chromiumPath().empty())
            GTEST_SKIP() << "chromium is not installed (Debian package chromium): the page is not opened";
        DemoFolderCopy::SetUp();
    }

    // Writes the page and opens it: the DOM (console checked) and a screenshot.
    std::string reportDom(const std::string& pluginFolder) {
        const std::string page = output.file("report.html");
        const ToolRun run = runTool({tapesTool(), "report", pluginFolder, "-o", page});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(contains(run.out, "wrote " + page)) << run.out;
        const std::string html = readText(page);
        // Looks at the file as written, not at the DOM, so a reference is found even if the
        // browser would drop or rewrite it.
        expectSelfContained(html);
        const BrowserRun loaded = loadPage(page);
        EXPECT_EQ(loaded.exitCode, 0) << loaded.log.substr(0, 2000);
        EXPECT_EQ(consoleLines(loaded.log), "");
        // Taking the picture is a second browser run on the same page, with its own exit code and
        // console, so both are checked again.
        const std::string shot = output.file("report.png");
        const BrowserRun pictured = loadPage(page, shot);
        EXPECT_EQ(pictured.exitCode, 0) << pictured.log.substr(0, 2000);
        EXPECT_EQ(consoleLines(pictured.log), "");
        // A missing picture is read as an empty string, so the two checks below fail with their
        // messages.
        const std::string png = fileExists(shot) ? readText(shot) : "";
        // A PNG file begins with the byte 0x89 and the letters PNG.
        EXPECT_TRUE(png.starts_with("\x89PNG")) << "no screenshot";
        EXPECT_GT(png.size(), 20000u) << "an almost empty screenshot";
        return loaded.dom;
    }

    // Passes only if the page can be shown without loading anything else. The words are searched
    // in the whole text, so one of them in visible text or in a style counts as well.
    static void expectSelfContained(const std::string& html) {
        for (const char* fetching :
             {"<script", "<link", "<img", "<iframe", "<object", "<embed", "src=", "url(", "@import", "@font-face"}) {
            EXPECT_FALSE(contains(html, fetching)) << fetching;
        }
        // Links are allowed, but only to anchors within the page itself, so each href must begin
        // with '#'.
        const std::regex link("href=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator(); ++it) {
            EXPECT_TRUE((*it)[1].str().starts_with("#")) << (*it)[1];
        }
    }

    TempFolder output;
};

// The undamaged set is the baseline: 4 models of 35 keys make the 140 keys, and each one must
// loop.
TEST_F(ReportInBrowser, ShowsEveryKeyOfTheDemoSetLoopingWithItsSeam) {
    const std::string dom = reportDom(folder.path());
    EXPECT_TRUE(contains(dom, "140 of 140 keys play; 0 problems, 0 warnings: clean")) << dom.substr(0, 3000);
    for (const char* model : {"choir", "cello", "flute", "violins"}) {
        SCOPED_TRACE(model);
        const std::string part = modelPart(dom, model);
        const std::map<int, std::string> states = gridStates(part);
        // Stops here on a wrong size, because the loop below would pass on an empty map without
        // checking anything.
        ASSERT_EQ(states.size(), 35u);
        for (const auto& [key, state] : states) EXPECT_EQ(state, "loops") << key;
        EXPECT_EQ(countOf(part, "<figure class=\"seam\""), 35u);
        EXPECT_EQ(countOf(part, "<figure class=\"level\""), 35u);
        EXPECT_EQ(countOf(part, "<p class=\"pitch\">Pitch: "), 35u);
        // The demo tapes are tuned: every measured pitch is a few cents from its key at most.
        EXPECT_EQ(countOf(part, "class=\"pitch off\""), 0u);
        // Key 60 lies nine semitones below A4: 440 * 2^(-9/12) is 261.6 Hz.
        EXPECT_TRUE(contains(keyPart(dom, model, 60), "cents from C4 (261.6 Hz)"))
            << keyPart(dom, model, 60).substr(0, 600);
    }
}

// Plants one fault of a different kind in each model, so a wrong message can be traced to its
// cause. The faults must not stop the report: it still exits with 0 and shows all four models.
TEST_F(ReportInBrowser, ShowsThePlantedFaultsInWords) {
    const std::string content = folder.file("Content");
    std::string manifest = readText(content + "/tapes.txt");
    // The violins' section goes; the flute's key 60 plays once.
    manifest.erase(manifest.find("tape violins"));
    // Every model has a line for key 60, so the search for it starts at the flute's section.
    const size_t flute = manifest.find("tape flute");
    const size_t line = manifest.find("note 60 ", flute);
    // Replaces the line up to its newline, which stays. The new line has the loop end 40000 but a
    // loop length and a crossfade of 0.
    manifest.replace(line, manifest.find('\n', line) - line, "note 60 40000 0 0 1.0");
    writeBytes(content + "/tapes.txt", manifest);
    // The manifest still names this file, so the key is reported as missing and does not just
    // vanish from the page.
    fs::remove(content + "/Tapes/cello/50.wav");
    writeBytes(content + "/Tapes/choir/47.wav", "not a sound file at all");
    // A folder name holding markup, an entity and a terminal escape.
    const std::string odd = folder.file("take <u>one<u> &amp; \x1b[2J");
    fs::create_directory(odd);
    // Content moves below the odd name, which makes that folder the one to report on and brings
    // its name into the page.
    fs::rename(content, odd + "/Content");

    const std::string dom = reportDom(odd);
    // Of 140 keys, the 35 violins, choir 47 and cello 50 are silent, which leaves 103. Flute 60
    // counts as playing, though it has no loop.
    EXPECT_TRUE(contains(dom, "103 of 140 keys play;")) << dom.substr(0, 3000);
    // The name already holds "&amp;", so its ampersand is escaped once more and the reader sees
    // the name as it is on disk. The escape byte turns into the visible text \x1B.
    EXPECT_TRUE(contains(dom, "take &lt;u&gt;one&lt;u&gt; &amp;amp; \\x1B[2J/Content")) << dom.substr(0, 3000);
    EXPECT_FALSE(contains(dom, "<u>"));
    EXPECT_FALSE(contains(dom, "\x1b"));

    // Lists only the keys that differ; a key not found here is expected to loop.
    const std::map<std::string, std::map<int, std::string>> planted = {
        {"choir", {{47, "silent"}}}, {"cello", {{50, "silent"}}}, {"flute", {{60, "once"}}}};
    for (const char* model : {"choir", "cello", "flute"}) {
        SCOPED_TRACE(model);
        const std::string part = modelPart(dom, model);
        const std::map<int, std::string> states = gridStates(part);
        ASSERT_EQ(states.size(), 35u);
        for (const auto& [key, state] : states) {
            const auto fault = planted.at(model).find(key);
            EXPECT_EQ(state, fault != planted.at(model).end() ? fault->second : "loops") << key;
        }
        // One seam figure per key that plays and loops, one level figure per key that plays.
        const size_t silent = std::string(model) == "flute" ? 0 : 1;
        // Each of the three models has 34 seams: its one damaged key is either silent or plays
        // without a loop.
        EXPECT_EQ(countOf(part, "<figure class=\"seam\""), 34u);
        // Choir and cello come to 34 levels, but the flute keeps 35, because a key that plays once
        // still has a level.
        EXPECT_EQ(countOf(part, "<figure class=\"level\""), 35u - silent);
    }
    const std::string choir47 = keyPart(dom, "choir", 47);
    EXPECT_TRUE(contains(choir47, "Problem: Tapes/choir/47.wav (tapes.txt line")) << choir47;
    EXPECT_TRUE(contains(choir47, "not a RIFF/WAVE file: the key is silent")) << choir47;
    const std::string cello50 = keyPart(dom, "cello", 50);
    EXPECT_TRUE(contains(cello50, "Tapes/cello/50.wav (tapes.txt line")) << cello50;
    EXPECT_TRUE(contains(cello50, "missing: the key is silent")) << cello50;
    const std::string flute60 = keyPart(dom, "flute", 60);
    EXPECT_TRUE(contains(flute60, "plays once")) << flute60;
    EXPECT_TRUE(contains(flute60, "no loop")) << flute60;
    EXPECT_TRUE(contains(flute60, "<figure class=\"level\"")) << flute60;

    // A model without a section keeps its place in the page, with a full grid of 35 silent cells
    // and no figures.
    const std::string violins = modelPart(dom, "violins");
    EXPECT_TRUE(contains(violins, "Problem: no section 'tape violins' in tapes.txt: the model is silent"))
        << violins.substr(0, 2000);
    const std::map<int, std::string> violinStates = gridStates(violins);
    ASSERT_EQ(violinStates.size(), 35u);
    for (const auto& [key, state] : violinStates) EXPECT_EQ(state, "silent") << key;
    EXPECT_EQ(countOf(violins, "<figure"), 0u);
}

// Tells two kinds of failure apart by exit code: 2 for a missing input folder or a missing output
// option, 1 for a page that cannot be written.
TEST(Report, NamesAFolderOrPageItCannotUseAndWritesNothing) {
    TempFolder folder;
    const ToolRun missing = runTool({tapesTool(), "report", folder.file("nowhere"), "-o", folder.file("page.html")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(contains(missing.err, "the folder '" + folder.file("nowhere") + "' does not exist")) << missing.err;
    fs::copy(sharedDemoFolder(), folder.file("Spoolcraft"), fs::copy_options::recursive);
    const ToolRun unwritable =
        runTool({tapesTool(), "report", folder.file("Spoolcraft"), "-o", folder.file("no/such/page.html")});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_TRUE(contains(unwritable.err, folder.file("no/such/page.html"))) << unwritable.err;
    // Here the output path is a folder that already exists.
    const ToolRun intoFolder = runTool({tapesTool(), "report", folder.file("Spoolcraft"), "-o", folder.path()});
    EXPECT_EQ(intoFolder.exitCode, 1);
    // After three failed runs only the copied demo folder is there: no page, no "no" folder and no
    // half-written file.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"Spoolcraft"});
    const ToolRun noOutput = runTool({tapesTool(), "report", folder.file("Spoolcraft")});
    EXPECT_EQ(noOutput.exitCode, 2);
    EXPECT_TRUE(contains(noOutput.err, "--output")) << noOutput.err;
}

TEST(ReportInBrowserConsole, AConsoleErrorIsSeenInTheLog) {
    if (chromiumPath().empty())
        GTEST_SKIP() << "chromium is not installed (Debian package chromium): the page is not opened";
    // Proves that the console check above can fail: the same browser call on a page that logs.
    TempFolder folder;
    writeBytes(folder.file("probe.html"),
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>probe</title></head><body>"
               "<script>console.error('probe error')</script></body></html>");
    const BrowserRun run = loadPage(folder.file("probe.html"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(contains(consoleLines(run.log), "probe error")) << run.log.substr(0, 2000);
}

TEST(HtmlText, EscapesMarkupControlBytesAndBrokenUtf8) {
    // Both columns are std::string because one case holds a NUL byte. That case gives its length,
    // 3 + 1 + 4 = 8, since a plain literal would end at the NUL.
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"plain name 60.wav", "plain name 60.wav"},
        {"<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;"},
        {"a\x1b[2Jb\tc\nd\x7f", "a\\x1B[2Jb\\x09c\\x0Ad\\x7F"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"Geige \xc3\xa4 \xe2\x99\xaa", "Geige \xc3\xa4 \xe2\x99\xaa"},  // UTF-8 stays
        {"cut \xc3", "cut \\xC3"},                                       // a sequence cut short
        {"over\xc0\xaflong", "over\\xC0\\xAFlong"},                      // an overlong '/'
        {"c1 \xc2\x9b", "c1 \\xC2\\x9B"},                                // a C1 control (CSI)
        {"sur\xed\xa0\x80", "sur\\xED\\xA0\\x80"},                       // a surrogate
    };
    // Markup characters become entities, while control bytes and broken sequences become visible
    // \xHH text, byte by byte. The C1 case is well-formed UTF-8 and is still escaped, as both of
    // its bytes encode one control character.
    for (const auto& c : cases) EXPECT_EQ(tools::htmlEscaped(c.text), c.escaped) << c.text;
}

}  // namespace
}  // namespace spoolcraft::test
