// A tape file that holds the loader up: a named pipe in place of the WAV file. The loader's
// open blocks until the test is ready for it, so the test sees which tape the loader is at
// and decides when it gets its bytes, like very slow storage under the test's control.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spoolcraft::test {

class TapeGate {
public:
    explicit TapeGate(std::string path);
    ~TapeGate();  // lets a loader still waiting here go on (it then reads an empty file)
    TapeGate(const TapeGate&) = delete;
    TapeGate& operator=(const TapeGate&) = delete;

    // Waits until the loader opens the tape; false after about ten seconds.
    bool waitForLoader();

    // Hands the loader the file's bytes and the end of the file; waits for the loader first
    // when waitForLoader was not called.
    void feed(const std::vector<uint8_t>& bytes);

private:
    std::string path;
    int writeEnd = -1;
    bool done = false;
};

}  // namespace spoolcraft::test
