// The probe reports what a host sees of the built plug-in, and the note it plays sounds
// when the tapes are in place (here the instrument tests' tapes: key 60 of the choir holds
// one constant value).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/probe/ModuleProbe.h"

namespace {

std::string probeReport(const char* path, int& status) {
    std::FILE* out = std::tmpfile();
    status = spoolcraft::probe::probeModule(path, 60, out);
    std::string text;
    std::rewind(out);
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text += static_cast<char>(c);
    std::fclose(out);
    return text;
}

const char* pluginPath() {
    const char* path = std::getenv("SPOOLCRAFT_PLUGIN");
    return path != nullptr ? path : "spoolcraft.so";
}

TEST(Probe, ReportsWhatAHostSeesAndTheNoteSounds) {
    int status = -1;
    const std::string report = probeReport(pluginPath(), status);
    EXPECT_EQ(status, 0) << report;
    for (const char* line : {"name:       Spoolcraft\n", "vendor:     RUNE987\n", "version:    1.0.0 (1000)\n",
                             "vst:        2400\n", "parameters: 57\n", "programs:   36\n", "inputs:     0\n",
                             "outputs:    2\n", "instrument: yes\n", "program 0:  Choir Classic\n"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line << "in\n" << report;
    }
    const size_t played = report.find("played:     key 60, peak ");
    ASSERT_NE(played, std::string::npos) << report;
    EXPECT_EQ(report.find("-inf", played), std::string::npos) << report;
    EXPECT_EQ(report.find("silent", played), std::string::npos) << report;
}

TEST(Probe, AFileThatIsNoModuleIsRefused) {
    int status = -1;
    const std::string report = probeReport("/dev/null", status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(report, "");
}

}  // namespace
