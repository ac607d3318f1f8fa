// Where the render goes: the file type its name asks for, and outputs that are not plain
// files (links, devices, FIFOs, standard output) written in place, never renamed over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/support/ToolPaths.h"
#include "tests/tools/support/WavReading.h"

namespace spoolcraft::test {
namespace {

// One beat at 120 bpm and no tail: 22050 frames at 44.1 kHz, and one that carries the note-off.
constexpr long long kFrames = 22051;

// Sets no log file, unlike the fixture of the fake instrument tests, so a folder holds only what
// the render itself wrote and the tests below can compare its full listing. Extra options go after
// the output.
ToolRun renderTo(const std::string& output, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {renderTool(), fakePlugin("instrument"), "--phrase", "A4:1", "--tail", "0", "-o",
                                     output};
    args.insert(args.end(), more.begin(), more.end());
    return runTool(args);
}

// lstat looks at the link itself; stat would follow it and report the target. A missing path gives
// false.
bool isLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Follows links, so a link to a device reports the device. Gives 0 when the path cannot be
// examined, which equals none of the types the tests expect.
mode_t typeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

struct TypeCase {
    const char* name;
    std::vector<std::string> more;
    // Only the container part of the format, compared under SF_FORMAT_TYPEMASK, so the sample
    // format may differ between cases.
    int majorFormat;
};

class OutputTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(OutputTypes, FollowTheNameOrTheTypeOption) {
    TempFolder folder;
    const ToolRun run = renderTo(folder.file(GetParam().name), GetParam().more);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const WavContents sound = readWav(folder.file(GetParam().name));
    ASSERT_TRUE(sound.opened);
    EXPECT_EQ(sound.format & SF_FORMAT_TYPEMASK, GetParam().majorFormat);
    EXPECT_EQ(sound.frames, kFrames);
    // -12 dB is 10^(-12/20), about 0.251.
    EXPECT_NEAR(levelsOf(sound.interleaved).peak, 0.25f, 0.02f);  // -12 dB, the fake's own gain
}

// "out.FLAC" shows that the case of the ending does not matter, and "take-1", with no ending to go
// by, that --type alone is enough.
INSTANTIATE_TEST_SUITE_P(
    Types, OutputTypes,
    ::testing::Values(TypeCase{"out.wav", {}, SF_FORMAT_WAV}, TypeCase{"out.FLAC", {}, SF_FORMAT_FLAC},
                      TypeCase{"out.aiff", {}, SF_FORMAT_AIFF}, TypeCase{"out.aif", {"--format", "16"}, SF_FORMAT_AIFF},
                      TypeCase{"out.ogg", {}, SF_FORMAT_OGG}, TypeCase{"take-1", {"--type", "flac"}, SF_FORMAT_FLAC}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

struct RefusedCase {
    const char* name;
    std::vector<std::string> more;
    // A part of the message is enough, so the wording around it can change.
    const char* messagePart;
};

class RefusedOutputTypes : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedOutputTypes, AreUsageErrorsThatWriteNothing) {
    TempFolder folder;
    const ToolRun run = renderTo(folder.file(GetParam().name), GetParam().more);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(contains(run.err, GetParam().messagePart)) << run.err;
    // An empty folder rules out a started output as well as a temporary file left behind.
    EXPECT_TRUE(folder.entries().empty());
}

// A name with an unknown ending and one with none fail alike. A good ending does not rescue the
// other two: FLAC cannot hold float samples, and a bad --type is refused even though the name ends
// in .wav.
INSTANTIATE_TEST_SUITE_P(
    Types, RefusedOutputTypes,
    ::testing::Values(RefusedCase{"out.mp3", {}, "cannot tell which type of file to write from the name"},
                      RefusedCase{"out", {}, "end it in .wav, .flac, .aiff or .ogg, or give --type"},
                      RefusedCase{"out.flac", {"--format", "float"}, "FLAC holds 16- or 24-bit samples, not float"},
                      RefusedCase{"out.wav", {"--type", "mp3"}, "--type expects wav, flac, aiff or ogg, got 'mp3'"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(OutputTargets, ALinkToAFileStaysALinkAndTheFileGetsTheSound) {
    TempFolder folder;
    writeBytes(folder.file("take.wav"), "old take");
    // The relative target is resolved from the folder of the link. A render renamed over
    // latest.wav would replace the link and leave the old bytes in take.wav, which the checks
    // below would catch.
    std::filesystem::create_symlink("take.wav", folder.file("latest.wav"));
    const ToolRun run = renderTo(folder.file("latest.wav"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(isLink(folder.file("latest.wav")));
    EXPECT_EQ(readWav(folder.file("take.wav")).frames, kFrames);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"latest.wav", "take.wav"}));
}

TEST(OutputTargets, ALinkToADeviceStaysALinkAndTheDeviceADevice) {
    TempFolder folder;
    std::filesystem::create_symlink("/dev/null", folder.file("sink"));
    const ToolRun run = renderTo(folder.file("sink"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(isLink(folder.file("sink")));
    // read_symlink gives the target as stored, while typeOf on the next line looks at the device
    // itself, which must not have become a plain file.
    EXPECT_EQ(std::filesystem::read_symlink(folder.file("sink")), "/dev/null");
    EXPECT_EQ(typeOf("/dev/null"), static_cast<mode_t>(S_IFCHR));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"sink"}));
}

TEST(OutputTargets, AFifoIsWrittenInPlace) {
    TempFolder folder;
    const std::string fifo = folder.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A hold on the FIFO itself, so that the reader can be let go even when the render never
    // opened it (a renamed file in its place): a writer opened and closed through the hold.
    const int hold = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // Opening for reading with O_NONBLOCK returns at once although there is no writer yet; a
    // blocking open would wait here before the render had started.
    ASSERT_GE(hold, 0);
    std::string received;
    // Has to run beside the render: opening a FIFO for writing waits for a reader, and a pipe
    // holds only a limited amount before the writer has to wait for it to be emptied.
    std::thread reader([&] { received = readText(fifo); });
    const ToolRun run = renderTo(fifo);
    // The path through /proc reaches the FIFO that is held open even if its name now belongs to
    // another file. Opening it for writing lets a waiting reader go on, and closing it gives that
    // reader its end of file.
    const int release = ::open(("/proc/self/fd/" + std::to_string(hold)).c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) ::close(release);
    // The join comes before the first assertion below, because a failed ASSERT returns at once and
    // destroying a thread that is still joinable ends the whole program. It also makes received
    // complete before it is used.
    reader.join();
    ::close(hold);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(typeOf(fifo), static_cast<mode_t>(S_IFIFO));
    writeBytes(folder.file("received.wav"), received);
    EXPECT_EQ(readWav(folder.file("received.wav")).frames, kFrames);
}

TEST(OutputTargets, StandardOutputCarriesTheSoundAndStandardErrorTheMessages) {
    TempFolder folder;
    const ToolRun run =
        runTool({renderTool(), fakePlugin("instrument"), "--phrase", "A4:1", "--tail", "0", "--info", "-o", "-"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The captured bytes go into a file because readWav takes a path. One message line mixed into
    // standard output would spoil the sound data, so the messages are looked for in run.err.
    writeBytes(folder.file("received.wav"), run.out);
    const WavContents sound = readWav(folder.file("received.wav"));
    ASSERT_TRUE(sound.opened) << run.out.substr(0, 64);
    // With neither a file name nor --format to go by, the output has to be WAV with 24-bit
    // samples.
    EXPECT_EQ(sound.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(sound.frames, kFrames);
    EXPECT_TRUE(contains(run.err, "instrument: yes")) << run.err;
    EXPECT_TRUE(contains(run.err, "rendered 0.50 s (22051 frames, 2 channels, 44100 Hz) to standard output"))
        << run.err;
}

}  // namespace
}  // namespace spoolcraft::test
