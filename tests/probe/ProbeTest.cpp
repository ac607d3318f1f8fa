// The probe reports what a host sees of the built plug-in, and the note it plays sounds
// when the tapes are in place (here the instrument tests' tapes: key 60 of the choir holds
// one constant value).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tools/probe/ModuleProbe.h"
#include "tools/render/ElfMachine.h"

namespace spoolcraft::test {
namespace {

// Hands the probe a temporary stream in place of a real output, then rewinds it so that reading
// starts at the first byte written. The probe's result goes out through status, and key 60 is the
// key the played-note check later looks for. The temporary file disappears when it is closed.
std::string probeReport(const char* path, int& status) {
    std::FILE* out = std::tmpfile();
    status = spoolcraft::tools::probeModule(path, 60, out);
    std::string text;
    std::rewind(out);
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text += static_cast<char>(c);
    std::fclose(out);
    return text;
}

// Without the environment variable the name is relative, so the test then depends on the directory
// it is started from.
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
    // The two searches below start at this position, so a "-inf" or "silent" in an earlier part of
    // the report cannot fail the test. The assertion has to stop the test when the line is absent,
    // since npos is no position to search from.
    const size_t played = report.find("played:     key 60, peak ");
    ASSERT_NE(played, std::string::npos) << report;
    EXPECT_EQ(report.find("-inf", played), std::string::npos) << report;
    EXPECT_EQ(report.find("silent", played), std::string::npos) << report;
}

TEST(Probe, AFifoNamedAsTheModuleIsRefusedWithoutWaiting) {
    // The process id in the name keeps test programs running at the same time from colliding in a
    // shared temporary folder.
    const std::string fifo = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") +
                             "/probe-fifo-" + std::to_string(::getpid()) + ".so";
    // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing
    // does here, so a probe that simply opened the path would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::testing::internal::CaptureStderr();
    int status = -1;
    const std::string report = probeReport(fifo.c_str(), status);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ::unlink(fifo.c_str());
    // The status started at -1, so a 1 can only have been set by the probe.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(report, "");
    EXPECT_NE(errors.find("not a regular file"), std::string::npos) << errors;
}

TEST(Probe, AFileThatIsNoModuleIsRefused) {
    int status = -1;
    // This path exists and can be opened, but it yields no bytes, so the refusal cannot come from
    // a missing file.
    const std::string report = probeReport("/dev/null", status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(report, "");
}

// The built module with another processor in its ELF header (e_machine, little-endian at
// 18), probed: the status, and what the probe said on standard error.
std::string probeAsMachine(unsigned char machine, int& status) {
    std::FILE* in = std::fopen(pluginPath(), "rb");
    // The early returns leave status as the caller set it. With the caller's -1 the check for 1
    // fails and prints the text returned here.
    if (in == nullptr) return "cannot read the module";
    std::string bytes;
    for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) bytes += static_cast<char>(c);
    std::fclose(in);
    // The field is two bytes wide, and the high byte is set to zero, so only machine numbers up to
    // 255 fit: 243 is stored as F3 00. The file must hold at least 20 bytes for these two writes.
    bytes[18] = static_cast<char>(machine);
    bytes[19] = 0;
    const std::string foreign = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") +
                                "/probe-foreign-" + std::to_string(::getpid()) + ".so";
    std::FILE* out = std::fopen(foreign.c_str(), "wb");
    if (out == nullptr) return "cannot write " + foreign;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    ::testing::internal::CaptureStderr();
    const std::string report = probeReport(foreign.c_str(), status);
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::remove(foreign.c_str());
    return report + err;
}

TEST(Probe, AModuleOfAnotherProcessorIsNamedWithTheArchiveToTake) {
    struct Case {
        unsigned char machine;  // e_machine
        const char* named;
        std::string advice;
    };
    const std::string here = spoolcraft::tools::thisMachine();
    const std::string release = "spoolcraft-1.0.0-";
    // Each choice avoids the processor this test was built for, since a matching number would not
    // be foreign. A RISC-V build tries 62 and 183, an AArch64 build 243 and 40, and others 243 and
    // 183.
    const std::vector<Case> cases = {
        // No archive for RISC-V (on a RISC-V build, x86-64 instead, whose archive holds the tools).
        here == "RISC-V" ? Case{62, "x86-64", "the spoolcraft-probe of " + release + "x86_64-tools.tar.gz"}
                         : Case{243, "RISC-V", "no release archive is made for RISC-V"},
        // Each ARM target has one: the other one of the two on AArch64.
        here == "AArch64"
            ? Case{40, "32-bit ARM", "the spoolcraft-probe of " + release + "armhf.tar.gz on a machine with"}
            : Case{183, "AArch64", "the spoolcraft-probe of " + release + "aarch64.tar.gz on a machine with"}};
    for (const Case& c : cases) {
        int status = -1;
        const std::string said = probeAsMachine(c.machine, status);
        EXPECT_EQ(status, 1) << said;
        EXPECT_NE(said.find(std::string("is built for ") + c.named + "; this probe runs on " + here + ": "),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find(c.advice), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace spoolcraft::test
