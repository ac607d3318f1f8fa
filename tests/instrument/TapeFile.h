// Writes the tests' tape files: plain 16-bit PCM mono RIFF/WAVE at 44.1 kHz, the simplest
// form the tape reader takes, laid out byte by byte so it is the same on every target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace spoolcraft::test {

void writeTapeFile(const std::filesystem::path& path, std::span<const int16_t> samples);
void writeTextFile(const std::filesystem::path& path, std::string_view text);

}  // namespace spoolcraft::test
