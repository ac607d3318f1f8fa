// Filling the tape library from the content folder: the manifest, then one model at a time,
// each published to the audio side as soon as it is complete.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tapes/TapeLibrary.h"

namespace spoolcraft {

// Where a model's tape lies, relative to the content folder: "Tapes/<model key>/<stem>.wav",
// the stem being the key in decimal or "click1" to "click8".
std::string tapeRelativePath(std::string_view modelKey, std::string_view fileStem);
std::string noteTapeStem(int key);
std::string clickTapeStem(int clickNumber);

// Receives the loader's one diagnostic line, without prefix or line end.
using TapeLogFunction = void (*)(const char* text) noexcept;

// Writes "[plugin] " + text + "\n" to standard error, the instrument's log line format.
void writeTapeLog(const char* text) noexcept;

// The model selected when loading starts comes first, then the others in ascending order.
// A value outside 0..3 is clamped.
std::array<int, kModelCount> modelLoadOrder(int currentModel);

// Builds one model's TapeSet from its manifest section, its note tapes and its eight clicks,
// then publishes it: the pointer first, then the ready flag (release), 1 when the section was
// found. A stop request seen before a tape ends the reading there; the tapes read so far are
// published all the same. Runs on the loader thread (or inside a synchronous prepare).
void loadModelTapes(TapeLibrary& library, int model, std::string_view manifest) noexcept;

// The whole load: reads tapes.txt (a missing one is reported through log, and nothing is
// created), then loads the models in modelLoadOrder(currentModel), checking the stop request
// before each. currentModel is the rounded, clamped `model` value read once by the caller.
void loadAllTapes(TapeLibrary& library, int currentModel, TapeLogFunction log = writeTapeLog) noexcept;

}  // namespace spoolcraft
