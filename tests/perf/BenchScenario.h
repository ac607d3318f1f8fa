// The load scenarios the instrument's cost is measured on, shared by the ARM-capable bench
// host and the native Google Benchmark program, so both play exactly the same thing:
// 48 kHz, stereo blocks of 128 frames, held notes blending two tapes (`blend` 50).
#pragma once

#include <optional>
#include <string_view>

#include "tests/support/PluginHost.h"

namespace spoolcraft::test::perf {

constexpr float kBenchRateHz = 48000.0f;
constexpr int kBenchBlockFrames = 128;
constexpr int kBenchNotes = 40;
constexpr int kBenchLowestKey = 38;  // keys 38 to 77, as the figures were first measured

enum class Scenario {
    Full,        // notes held, every effect on (flavour `Tape` with distortion and hiss)
    EffectsOff,  // notes held, every effect switch off, flavour `Neutral`, no distortion or hiss
    Idle,        // no notes; compressor, EQ, delay and reverb on; `Neutral`, no distortion or hiss
    Silent,      // no notes, effects as in EffectsOff
};

// "full", "effects-off", "idle", "silent".
std::optional<Scenario> scenarioFromName(std::string_view name);
const char* scenarioName(Scenario scenario);
bool scenarioPlaysNotes(Scenario scenario);

// Sets every parameter the scenario depends on, through the host's text entry; call it
// before resume. Starts from program 0 so that nothing of an earlier state leaks in.
void configureScenario(test::PluginHost& host, Scenario scenario);

// After resume: sends the note-ons of a playing scenario for the next block (`notes` keys
// upwards from kBenchLowestKey, velocity 100), and nothing for the others.
void startScenario(test::PluginHost& host, Scenario scenario, int notes = kBenchNotes);

}  // namespace spoolcraft::test::perf
