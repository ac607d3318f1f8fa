// A tape file that holds the loader up. The loader reads only regular files and opens them
// without blocking, so the gate stands in front of the open itself: this program's own
// open() (exported to the plug-in it loads, tests/tapes/gate-exports.list) waits on a gated
// path until the test is ready for it. The test sees which tape the loader is at and decides
// when it gets its bytes, like very slow storage under the test's control.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spoolcraft::test {

class TapeGate {
public:
    explicit TapeGate(std::string path);
    ~TapeGate();  // lets a loader still waiting here go on (it then finds no file)
    TapeGate(const TapeGate&) = delete;
    TapeGate& operator=(const TapeGate&) = delete;

    // Waits until the loader opens the tape; false after about ten seconds.
    bool waitForLoader();

    // Writes the file's bytes and lets the loader open it; waits for the loader first when
    // waitForLoader was not called.
    void feed(const std::vector<uint8_t>& bytes);

private:
    std::string path;
};

}  // namespace spoolcraft::test
