// The instrument class itself, linked directly: what its constructor registers and says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "framework/Plugin.h"
#include "instrument/ParameterIndex.h"
#include "instrument/Spoolcraft.h"

namespace spoolcraft::test {
namespace {

// Captures what is written to standard error while it lives.
class StderrCapture {
public:
    // Text still buffered is flushed first, so that output from before the capture goes to the
    // real standard error and not into the file.
    StderrCapture() {
        std::fflush(stderr);
        // The copy keeps the real standard error reachable. The redirection is done on the
        // descriptor, so text is caught whether it is written through stdio or straight to the
        // descriptor.
        saved_ = dup(STDERR_FILENO);
        file_ = std::tmpfile();
        dup2(fileno(file_), STDERR_FILENO);
    }
    std::string text() {
        std::fflush(stderr);
        // After dup2 both descriptors share one file position, so rewinding also moves the place
        // where standard error writes. Reading on to the end puts it back behind the last text,
        // and a later call returns everything from the start again.
        std::rewind(file_);
        std::string out;
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
        return out;
    }
    ~StderrCapture() {
        // Flushed before the descriptor is put back, or text still buffered would appear on the
        // real standard error.
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        std::fclose(file_);
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

TEST(LogMessage, WritesOnePrefixedLine) {
    StderrCapture capture;
    mpc::logMessage("Spoolcraft: parameter count mismatch (%d vs %d)", 56, 57);
    EXPECT_EQ(capture.text(), "[plugin] Spoolcraft: parameter count mismatch (56 vs 57)\n");
}

TEST(SpoolcraftClass, ConstructionRegistersEverythingAndSaysNothing) {
    // Declared before the instrument, so that the capture is already running when the constructor
    // does its work.
    StderrCapture capture;
    spoolcraft::Spoolcraft instrument;
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(instrument.parameterCount(), spoolcraft::kParameterCount);
    EXPECT_EQ(instrument.programCount(), 36);
    EXPECT_STREQ(instrument.name, "Spoolcraft");
    EXPECT_STREQ(instrument.vendor, "RUNE987");
    // The same number as 0x517A3477, which the host test expects in the effect record.
    EXPECT_EQ(instrument.uniqueId, 1366963319);
    EXPECT_EQ(instrument.version, 1000);
    EXPECT_TRUE(instrument.isInstrument);
    EXPECT_EQ(instrument.numInputs, 0);
    EXPECT_EQ(instrument.numOutputs, 2);
    EXPECT_FALSE(instrument.receivesMidi);
    EXPECT_FALSE(instrument.sendsMidi);
    EXPECT_EQ(instrument.sampleRate, 44100.0);
    EXPECT_EQ(instrument.maxBlockSize, 128);
    EXPECT_EQ(instrument.currentProgram, 0);
    EXPECT_FALSE(instrument.prepared);
    EXPECT_FALSE(instrument.mpeBound());
    EXPECT_EQ(instrument.lockParamA, -1);
    EXPECT_EQ(instrument.lockParamB, -1);
    EXPECT_TRUE(instrument.lockMask.empty());
    EXPECT_EQ(instrument.params[spoolcraft::kTapeSpeed].id, "tspeed");
    EXPECT_EQ(instrument.getParameterInt(spoolcraft::kPoly), 16);
}

// A program whose value list is shorter or longer than the parameter table fails here under its
// own name.
TEST(SpoolcraftClass, EveryFactoryProgramHasAValueForEveryParameter) {
    spoolcraft::Spoolcraft instrument;
    for (const mpc::Program& program : instrument.programs)
        EXPECT_EQ(program.values.size(), static_cast<size_t>(spoolcraft::kParameterCount)) << program.name;
}

}  // namespace
}  // namespace spoolcraft::test
