// The content folder every instrument test program plays from. Before the first test a
// global environment writes a plug-in folder into a temporary directory and points
// MPC_PLUGIN_FOLDER at it (the process fixes its content folder at first use), with
// SPOOLCRAFT_SYNC_LOAD set so the tapes are playable when the first prepare returns.
//
// Every model has a tape for each key 43 to 77: half a second of a full-scale periodic wave
// whose period is a whole number of samples near the key's pitch, looped over whole
// periods, and eight short decaying clicks. The models differ only in their overtones.
#pragma once

#include <cstdint>
#include <string>

namespace spoolcraft::test {

constexpr int kFirstKey = 43;
constexpr int kLastKey = 77;
constexpr int kTapeFrames = 22050;
constexpr int kTapeCrossfade = 1000;
constexpr int kTapeLoopEnd = 22000;
constexpr int kClickFrames = 256;

// The period of every model's tape for a key, in samples at 44.1 kHz.
int tapePeriodSamples(int key);

// The plug-in folder this program uses (valid once the environment is set up).
const std::string& testPluginFolder();

}  // namespace spoolcraft::test
