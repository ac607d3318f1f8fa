/*
 * Draws a 40-cell bar on standard error, overwriting its own line from a carriage return, and
 * writes only when the whole percentage has changed.
 */
#include "tools/render/ProgressBar.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace spoolcraft::tools {

ProgressBar::ProgressBar(bool enabled) : enabled_(enabled) {}

bool ProgressBar::standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void ProgressBar::update(int64_t done, int64_t total) {
    if (!enabled_ || total <= 0) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    constexpr int kWidth = 40;
    // Rounds down: 37 percent gives 1480 / 100 = 14 marks and 26 dots.
    const int filled = percent * kWidth / 100;
    std::string line = "\r[";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(kWidth - filled), '.');
    line += "] " + std::to_string(percent) + "%";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void ProgressBar::finish() {
    // At -1 no bar has been drawn, so there is no line to erase.
    if (!enabled_ || shownPercent_ < 0) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace spoolcraft::tools
