// The key a recording is for, read from its file name. The name's stem ends in the key:
// a MIDI number ("60.wav", "cello-60.flac") or a note name with optional sharp or flat and
// an octave where C4 is key 60 ("C4.wav", "cello_C#3.flac", "Bb2.aiff", "c-1.wav"). Before
// the key there may be anything that ends in '_', '-', ' ' or '.'.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace spoolcraft::tools {

// The key (0..127) for a file name (with or without folder and extension), or nothing.
std::optional<int> keyFromFileName(std::string_view fileName);

// The name of a key 0..127 as the file names above write it, sharps only: 60 is "C4", 61 "C#4".
std::string keyNameOf(int key);

}  // namespace spoolcraft::tools
