/*
 * Writes test input to disk: samples become a complete WAV image in memory first, text goes out as
 * it is, and both pass through one helper that replaces any earlier content.
 */
#include "tests/instrument/TapeFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "tests/tapes/TestFiles.h"

namespace spoolcraft::test {

namespace {

void writeBytes(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A stream that could not be opened is not good either, so a missing directory is reported
    // here.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

}  // namespace

void writeTapeFile(const std::filesystem::path& path, std::span<const int16_t> samples) {
    const std::vector<uint8_t> image = pcm16MonoWav(samples);
    writeBytes(path, image.data(), image.size());
}

void writeTextFile(const std::filesystem::path& path, std::string_view text) {
    writeBytes(path, text.data(), text.size());
}

}  // namespace spoolcraft::test
