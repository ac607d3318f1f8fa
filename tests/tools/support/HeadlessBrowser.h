// Debian's chromium, headless, as the tests' real browser: it loads a page from disk and
// gives back the DOM it built, its log (console messages among it) or a screenshot.
#pragma once

#include <string>

namespace spoolcraft::test {

// The browser to use ($SPOOLCRAFT_CHROMIUM, else /usr/bin/chromium, else chromium on PATH);
// empty when there is none.
std::string chromiumPath();

struct BrowserRun {
    int exitCode = -1;
    std::string dom;  // --dump-dom: the document as parsed, serialised
    std::string log;  // standard error with logging on: console lines carry ":CONSOLE"
};

// Loads the file in a fresh profile, nothing fetched from the network. With a screenshot
// path, a PNG of the given window size is written there instead of the DOM dump.
BrowserRun loadPage(const std::string& htmlFile, const std::string& screenshotPng = "", int width = 1280,
                    int height = 1600);

// The console lines of a log.
std::string consoleLines(const std::string& log);

}  // namespace spoolcraft::test
