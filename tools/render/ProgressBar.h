// A one-line progress bar on standard error, drawn only when that is a terminal so logs
// and pipes stay clean.
#pragma once

#include <cstdint>

namespace spoolcraft::tools {

class ProgressBar {
public:
    explicit ProgressBar(bool enabled);
    void update(int64_t done, int64_t total);
    // Clears the line.
    void finish();

    static bool standardErrorIsTerminal();

private:
    bool enabled_;
    int shownPercent_ = -1;
};

}  // namespace spoolcraft::tools
