// The live host on a real JACK server: jackd with the dummy backend under a name of the
// test's own, spoolcraft-live started on it as a user starts it, notes sent and the
// outputs recorded by a JACK client in the test. Skipped, with the reason, only where
// jackd cannot start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/support/BackgroundTool.h"
#include "tests/tools/support/JackTestServer.h"
#include "tests/tools/support/PitchEstimate.h"
#include "tests/tools/support/ToolPaths.h"

namespace spoolcraft::test {
namespace {

using namespace std::chrono_literals;

constexpr double kRate = kTestRateHz;
constexpr int64_t kPeriod = kTestPeriodFrames;
// Generous: other builds may share the machine, and sanitizer builds run slowly.
constexpr auto kStartTimeout = 120s;
constexpr auto kStopTimeout = 30s;
constexpr auto kRecordTimeout = 120s;

std::string liveTool() { return environmentOr("SPOOLCRAFT_LIVE", "spoolcraft-live"); }

int64_t frames(double seconds) { return static_cast<int64_t>(std::llround(seconds * kRate)); }

// The demo content, written once for every test of the program.
class DemoContent : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<TempFolder>();
        const ToolRun run = runTool({tapesTool(), "synth", folder_->path()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    void TearDown() override { folder_.reset(); }
    static std::string path() { return folder_->path(); }

private:
    static inline std::unique_ptr<TempFolder> folder_;
};
const auto* const kDemoContent = ::testing::AddGlobalTestEnvironment(new DemoContent);

class LiveHost : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<JackTestServer>();
        if (!server->whyNotStarted().empty()) {
            GTEST_SKIP() << "jackd cannot start here, so the live host is not played: " << server->whyNotStarted();
        }
    }

    // Starts the live host on the test's server with the demo content and waits until it
    // plays; with `wire`, the sender then feeds its MIDI input and the recorder its outputs.
    void startLive(const std::string& plugin, std::vector<std::string> options,
                   std::vector<std::string> environment = {}, bool wire = true,
                   BackgroundTool::ErrorTo errorTo = BackgroundTool::ErrorTo::File) {
        live.reset();
        sender.reset();
        recorder.reset();
        sender = std::make_unique<JackTestClient>(server->name(), "sender", 0.0);
        recorder = std::make_unique<JackTestClient>(server->name(), "recorder", 60.0);
        std::vector<std::string> args = {liveTool(), "--name", "live"};
        if (serverFromEnvironment) {
            environment.push_back("JACK_DEFAULT_SERVER=" + server->name());
        } else {
            args.insert(args.end(), {"--server", server->name()});
        }
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(plugin);
        environment.push_back("MPC_PLUGIN_FOLDER=" + DemoContent::path());
        environment.push_back("SPOOLCRAFT_SYNC_LOAD=1");
        live = std::make_unique<BackgroundTool>(args, environment, errorTo);
        if (std::find(options.begin(), options.end(), "-q") != options.end()) {
            ASSERT_TRUE(waitForPort("live:midi_in")) << live->err();
        } else {
            ASSERT_TRUE(live->waitForError("playing ", kStartTimeout)) << live->err();
        }
        if (!wire) return;
        sender->connect(sender->midiOutName(), "live:midi_in");
        recorder->connect("live:out_left", recorder->inputName(0));
        recorder->connect("live:out_right", recorder->inputName(1));
    }

    // Whether the host's MIDI input takes a connection: the quiet host says nothing when it
    // plays, and its ports exist a moment before it is active and connectable.
    bool waitForPort(const std::string& port) {
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        for (;;) {
            const int result = jack_connect(sender->client(), sender->midiOutName().c_str(), port.c_str());
            if (result == 0 || result == EEXIST) return true;
            if (std::chrono::steady_clock::now() >= deadline || !live->running()) return false;
            std::this_thread::sleep_for(20ms);
        }
    }

    // Names of the ports connected to the named port.
    std::vector<std::string> connectionsOf(const std::string& port) {
        std::vector<std::string> names;
        const char** connected =
            jack_port_get_all_connections(sender->client(), jack_port_by_name(sender->client(), port.c_str()));
        for (const char** name = connected; name != nullptr && *name != nullptr; ++name) names.emplace_back(*name);
        if (connected != nullptr) jack_free(connected);
        return names;
    }

    // The next period start at least `ahead` frames from now on the sender's count.
    int64_t periodAhead(int64_t ahead) const { return (sender->framesSeen() + ahead) / kPeriod * kPeriod + kPeriod; }

    void recordUntil(int64_t frame) { ASSERT_TRUE(recorder->waitForRecorded(frame, kRecordTimeout)) << live->err(); }

    // The first recorded frame from `from` on whose left sample is above the threshold, or -1.
    int64_t soundStartsAt(int64_t from, float threshold = 1e-4f) const {
        const std::vector<float> left = recorder->recording(0, from, recorder->framesRecorded());
        for (size_t i = 0; i < left.size(); ++i) {
            if (std::fabs(left[i]) > threshold) return from + static_cast<int64_t>(i);
        }
        return -1;
    }

    // Ends the live host with the signal; its exit status.
    int stopLive(int signalNumber) {
        live->signal(signalNumber);
        const auto status = live->waitForExit(kStopTimeout);
        return status ? *status : -2;
    }

    TempFolder folder;
    bool serverFromEnvironment = false;  // JACK_DEFAULT_SERVER instead of --server
    std::unique_ptr<JackTestServer> server;
    std::unique_ptr<JackTestClient> sender;
    std::unique_ptr<JackTestClient> recorder;
    std::unique_ptr<BackgroundTool> live;
};

// A key held for a while on the built instrument with the demo content: the recording
// carries a tone at the key's pitch on both sides, and silence once the note's release
// has died away (the default program has no reverb or delay).
TEST_F(LiveHost, PlaysTheKeyItIsSentAndFallsSilentAfterTheRelease) {
    ASSERT_NO_FATAL_FAILURE(startLive(spoolcraftPlugin(), {"--set", "model=Cello"}));
    constexpr int kKey = 57;  // A3, 220 Hz
    const int64_t noteOn = periodAhead(kPeriod);
    const int64_t recordedAtOn = recorder->framesRecorded();
    sender->schedule(noteOn, 0x90, kKey, 100);
    sender->schedule(noteOn + frames(2.0), 0x80, kKey, 0);
    ASSERT_NO_FATAL_FAILURE(recordUntil(recordedAtOn + frames(5.0)));
    const int64_t onset = soundStartsAt(recordedAtOn);
    ASSERT_GE(onset, 0) << "no sound recorded\n" << live->err();
    const int64_t heldFrom = onset + frames(0.5);
    const int64_t heldTo = onset + frames(1.5);
    const int64_t silentFrom = onset + frames(3.0);
    const int64_t silentTo = onset + frames(4.0);

    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel == 0 ? "left" : "right");
        const std::vector<float> held = recorder->recording(channel, heldFrom, heldTo);
        EXPECT_GT(dbfs(peakOf(held)), -40.0);
        const PitchEstimate pitch = estimatePitch(held, kRate, keyHz(kKey));
        EXPECT_GT(pitch.clarity, 0.8);
        EXPECT_NEAR(centsBetween(pitch.hz, keyHz(kKey)), 0.0, 5.0) << pitch.hz << " Hz";
        EXPECT_LT(dbfs(peakOf(recorder->recording(channel, silentFrom, silentTo))), -90.0);
    }
    EXPECT_EQ(stopLive(SIGINT), 0) << live->err();
}

// The stand-in instrument logs what it receives: every event at its own frame inside the
// period, its exact sine at the key's pitch and level, options applied, state saved at the end.
TEST_F(LiveHost, HandsEventsOverAtTheirFramesAndSavesTheStateAtTheEnd) {
    const std::string log = folder.file("fake.log");
    const std::string state = folder.file("evening.state");
    ASSERT_NO_FATAL_FAILURE(
        startLive(fakePlugin("instrument"), {"--set", "gain=-6", "--save-state", state}, {"FAKE_LOG=" + log}));
    const int64_t noteOn = periodAhead(kPeriod) + 100;
    const int64_t noteOff = noteOn + 40 * kPeriod + 100;
    const int64_t recordedAtOn = recorder->framesRecorded();
    sender->schedule(noteOn, 0x90, 69, 100);
    sender->schedule(noteOff, 0x80, 69, 0);
    ASSERT_NO_FATAL_FAILURE(recordUntil(recordedAtOn + frames(0.5)));
    const int64_t onset = soundStartsAt(recordedAtOn);
    ASSERT_GE(onset, 0) << "no sound recorded\n" << live->err();

    const std::vector<float> tone = recorder->recording(0, onset + 10, onset + (noteOff - noteOn) - 10);
    EXPECT_EQ(recorder->recording(1, onset + 10, onset + (noteOff - noteOn) - 10), tone);
    EXPECT_EQ(peakOf(recorder->recording(0, onset + (noteOff - noteOn), onset + frames(0.2))), 0.0f);
    EXPECT_NEAR(dbfs(peakOf(tone)), -6.0, 0.05);
    const PitchEstimate pitch = estimatePitch(tone, kRate, 440.0);
    EXPECT_NEAR(centsBetween(pitch.hz, 440.0), 0.0, 1.0) << pitch.hz << " Hz";
    EXPECT_EQ(stopLive(SIGTERM), 0) << live->err();

    // "event <frame since switch-on> <status> <key> <velocity>"
    const std::string text = readText(log);
    long long onFrame = -1;
    long long offFrame = -1;
    int status = 0;
    int key = 0;
    int velocity = 0;
    long long frame = 0;
    for (size_t at = text.find("event "); at != std::string::npos; at = text.find("event ", at + 1)) {
        ASSERT_EQ(std::sscanf(text.c_str() + at, "event %lld %d %d %d", &frame, &status, &key, &velocity), 4);
        (status == 0x90 ? onFrame : offFrame) = frame;
    }
    EXPECT_EQ(onFrame % kPeriod, 100) << text;
    EXPECT_EQ(offFrame - onFrame, noteOff - noteOn) << text;
    EXPECT_TRUE(contains(text, "host level 2 rate 48000 block 256")) << text;

    const std::string saved = readText(state);
    ASSERT_EQ(saved.size(), 12u) << live->err();
    EXPECT_EQ(saved.substr(0, 4), "FAKE");
    float gainNormalised = 0.0f;
    std::memcpy(&gainNormalised, saved.data() + 4, 4);
    EXPECT_NEAR(gainNormalised, 54.0f / 60.0f, 1e-6f);
}

// One state file loaded at the start and saved over at the end: it is read whole first, and
// the save replaces it by a rename (a new file where the old one was), never in place.
TEST_F(LiveHost, LoadsAndSavesOneStateFile) {
    const std::string state = folder.file("evening.state");
    ASSERT_EQ(runTool({renderTool(), fakePlugin("instrument"), "--set", "gain=-6", "--save-state", state}).exitCode, 0);
    struct stat before {};
    ASSERT_EQ(::stat(state.c_str(), &before), 0);
    ASSERT_NO_FATAL_FAILURE(
        startLive(fakePlugin("instrument"), {"--load-state", state, "--set", "gain=-12", "--save-state", state}));
    EXPECT_EQ(stopLive(SIGTERM), 0) << live->err();

    struct stat after {};
    ASSERT_EQ(::stat(state.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    const std::string saved = readText(state);
    ASSERT_EQ(saved.size(), 12u) << live->err();
    float gainNormalised = 0.0f;
    std::memcpy(&gainNormalised, saved.data() + 4, 4);
    EXPECT_NEAR(gainNormalised, 48.0f / 60.0f, 1e-6f);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".evening.state")) << "left behind: " << entry.path();
    }
}

// The server changes its period while a note sounds: the host suspends the plug-in, gives
// it the new size and resumes it, without a burst of noise, and the next note plays at its
// pitch with the new period.
TEST_F(LiveHost, FollowsABufferSizeChangeWhileNotesSound) {
    ASSERT_NO_FATAL_FAILURE(startLive(spoolcraftPlugin(), {"--set", "model=Cello"}));
    const int64_t recordedAtOn = recorder->framesRecorded();
    sender->schedule(periodAhead(kPeriod), 0x90, 57, 100);
    ASSERT_NO_FATAL_FAILURE(recordUntil(recordedAtOn + frames(1.0)));
    const int64_t changedAt = recorder->framesRecorded();
    ASSERT_EQ(jack_set_buffer_size(recorder->client(), 128), 0);
    ASSERT_TRUE(live->waitForError("now 48000 Hz, 128 frames", kStartTimeout)) << live->err();

    constexpr int kKey = 64;  // E4
    const int64_t recordedAtSecond = recorder->framesRecorded();
    const int64_t secondOn = sender->framesSeen() + 128;
    sender->schedule(secondOn, 0x80, 57, 0);
    sender->schedule(secondOn, 0x90, kKey, 100);
    sender->schedule(secondOn + frames(2.0), 0x80, kKey, 0);
    ASSERT_NO_FATAL_FAILURE(recordUntil(recordedAtSecond + frames(2.5)));
    EXPECT_TRUE(live->running()) << live->err();

    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel == 0 ? "left" : "right");
        const std::vector<float> before = recorder->recording(channel, recordedAtOn, changedAt);
        const std::vector<float> after = recorder->recording(channel, changedAt, recorder->framesRecorded());
        for (float sample : after) ASSERT_TRUE(std::isfinite(sample));
        EXPECT_GT(dbfs(peakOf(before)), -40.0);
        // No burst: nothing after the change is louder than the note was before it.
        EXPECT_LT(dbfs(peakOf(after)), dbfs(peakOf(before)) + 3.0);
        const std::vector<float> second =
            recorder->recording(channel, recordedAtSecond + frames(0.6), recordedAtSecond + frames(1.8));
        const PitchEstimate pitch = estimatePitch(second, kRate, keyHz(kKey));
        EXPECT_GT(pitch.clarity, 0.8);
        EXPECT_NEAR(centsBetween(pitch.hz, keyHz(kKey)), 0.0, 5.0) << pitch.hz << " Hz";
    }
    EXPECT_EQ(stopLive(SIGTERM), 0) << live->err();
}

// A longer period than the plug-in was given is played in pieces no longer than the one
// announced, until the host has switched the plug-in off, announced the new size and
// switched it on again.
TEST_F(LiveHost, NeverHandsThePlugInMoreFramesThanItWasPreparedFor) {
    const std::string log = folder.file("fake.log");
    ASSERT_NO_FATAL_FAILURE(startLive(fakePlugin("instrument"), {}, {"FAKE_LOG=" + log}));
    ASSERT_NO_FATAL_FAILURE(recordUntil(recorder->framesRecorded() + frames(0.2)));
    ASSERT_EQ(jack_set_buffer_size(recorder->client(), 1024), 0);
    ASSERT_TRUE(live->waitForError("now 48000 Hz, 1024 frames", kStartTimeout)) << live->err();
    ASSERT_NO_FATAL_FAILURE(recordUntil(recorder->framesRecorded() + frames(0.2)));
    EXPECT_EQ(stopLive(SIGTERM), 0) << live->err();

    // "host level 2 rate 48000 block <announced>" at each switch-on, "block <at> <frames> ..."
    // for each call.
    const std::string text = readText(log);
    int announced = 0;
    std::vector<int> announcements;
    int blocksOf1024 = 0;
    for (size_t line = 0; line < text.size(); line = text.find('\n', line) + 1) {
        int level = 0;
        int rate = 0;
        long long at = 0;
        int length = 0;
        if (std::sscanf(text.c_str() + line, "host level %d rate %d block %d", &level, &rate, &announced) == 3) {
            announcements.push_back(announced);
            EXPECT_EQ(level, 2);
        } else if (std::sscanf(text.c_str() + line, "block %lld %d", &at, &length) == 2) {
            ASSERT_LE(length, announced) << text;
            blocksOf1024 += length == 1024 ? 1 : 0;
        }
        if (text.find('\n', line) == std::string::npos) break;
    }
    EXPECT_EQ(announcements, (std::vector<int>{256, 1024})) << text;
    EXPECT_GT(blocksOf1024, 0) << text;
    EXPECT_TRUE(contains(text, "mains 0")) << text;
}

// The server dies while a note sounds: the host says so, still saves the state, and ends
// with status 1.
TEST_F(LiveHost, EndsWithStatusOneWhenTheServerDies) {
    const std::string state = folder.file("kept.state");
    ASSERT_NO_FATAL_FAILURE(startLive(spoolcraftPlugin(), {"--save-state", state}));
    const int64_t recordedAtOn = recorder->framesRecorded();
    sender->schedule(periodAhead(kPeriod), 0x90, 60, 100);
    ASSERT_NO_FATAL_FAILURE(recordUntil(recordedAtOn + frames(0.5)));
    server->process().signal(SIGKILL);
    const auto status = live->waitForExit(kStopTimeout);
    ASSERT_TRUE(status.has_value()) << "still running after the server died\n" << live->err();
    EXPECT_EQ(*status, 1) << live->err();
    EXPECT_TRUE(contains(live->err(), "the JACK server '" + server->name() + "' went away")) << live->err();
    EXPECT_EQ(readText(state).substr(0, 4), "MPCP") << live->err();
}

// Without --server the host finds the server as every JACK client does: the one
// JACK_DEFAULT_SERVER names.
TEST_F(LiveHost, FindsTheServerJackDefaultServerNames) {
    serverFromEnvironment = true;
    ASSERT_NO_FATAL_FAILURE(startLive(fakePlugin("instrument"), {}));
    EXPECT_TRUE(contains(live->err(), "as JACK client 'live' on server '" + server->name() + "'")) << live->err();
    const int64_t recordedAtOn = recorder->framesRecorded();
    sender->schedule(periodAhead(kPeriod), 0x90, 69, 100);
    ASSERT_NO_FATAL_FAILURE(recordUntil(recordedAtOn + frames(0.2)));
    EXPECT_GE(soundStartsAt(recordedAtOn), 0) << live->err();
    EXPECT_EQ(stopLive(SIGINT), 0) << live->err();
}

// --connect: the outputs to the first two playback ports, the MIDI input from the source
// named by a part of its name; a name that matches nothing ends the host with the list.
TEST_F(LiveHost, ConnectsToThePlaybackPortsAndTheNamedSource) {
    ASSERT_NO_FATAL_FAILURE(startLive(fakePlugin("instrument"), {"--connect=SENDER:midi"}, {}, false));
    EXPECT_EQ(connectionsOf("live:out_left"), std::vector<std::string>{"system:playback_1"});
    EXPECT_EQ(connectionsOf("live:out_right"), std::vector<std::string>{"system:playback_2"});
    EXPECT_EQ(connectionsOf("live:midi_in"), std::vector<std::string>{"sender:midi_out"});
    EXPECT_TRUE(contains(live->err(), "MIDI from 'sender:midi_out'")) << live->err();
    EXPECT_EQ(stopLive(SIGINT), 0) << live->err();

    const ToolRun unmatched =
        runTool({liveTool(), "--server", server->name(), "--connect=keyboard", "-q", fakePlugin("instrument")});
    EXPECT_EQ(unmatched.exitCode, 1);
    EXPECT_TRUE(contains(unmatched.err, "no MIDI source matches 'keyboard'; the sources are 'sender:midi_out'"))
        << unmatched.err;
}

// On a terminal the status line is redrawn in place a few times a second, with the keys
// held; -q leaves the terminal alone.
TEST_F(LiveHost, ShowsTheStatusLineOnATerminalUnlessQuiet) {
    struct Case {
        std::vector<std::string> options;
        bool shown;
    };
    for (const Case& c : {Case{{}, true}, Case{{"-q"}, false}}) {
        SCOPED_TRACE(c.shown ? "status line" : "quiet");
        ASSERT_NO_FATAL_FAILURE(
            startLive(fakePlugin("instrument"), c.options, {}, true, BackgroundTool::ErrorTo::Terminal));
        sender->schedule(periodAhead(kPeriod), 0x90, 60, 100);
        sender->schedule(periodAhead(kPeriod), 0x90, 64, 100);
        const bool drawn = live->waitForError("notes 2", c.shown ? kStartTimeout : 2000ms);
        EXPECT_EQ(drawn, c.shown) << live->err();
        if (c.shown) {
            EXPECT_TRUE(contains(live->err(), "\rdsp ")) << live->err();
            EXPECT_TRUE(contains(live->err(), " dBFS  xruns 0")) << live->err();
        }
        EXPECT_EQ(stopLive(SIGINT), 0) << live->err();
        if (!c.shown) {
            EXPECT_EQ(live->err(), "");
        }
    }
}

// Mistakes on the command line and a server that is not there: a message that names the
// problem and the documented status, before anything is played.
TEST(LiveHostCommandLine, AnswersMistakesWithAMessageAndTheirStatus) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::string missingServer = "spoolcraft-nowhere-" + std::to_string(::getpid());
    const std::vector<Case> cases = {
        {{"--no-such-option", fakePlugin("instrument")}, 2, "--no-such-option"},
        {{}, 2, "plugin is required"},
        {{"--name", "", fakePlugin("instrument")}, 2, "--name needs a client name"},
        {{"--version"}, 0, "spoolcraft-live "},
        {{"--server", missingServer, fakePlugin("instrument")},
         1,
         "cannot reach the JACK server '" + missingServer + "'"},
        {{"--server", missingServer, "/no/such/plugin.so"}, 1, "cannot open plug-in '/no/such/plugin.so'"},
        {{"--server", missingServer, "--program", "Nowhere", fakePlugin("instrument")}, 1, "Nowhere"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {liveTool()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << args.back() << "\n" << run.err;
        EXPECT_TRUE(contains(run.out + run.err, c.message)) << run.out << run.err;
    }
}

}  // namespace
}  // namespace spoolcraft::test
