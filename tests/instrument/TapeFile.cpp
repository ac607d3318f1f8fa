#include "tests/instrument/TapeFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace spoolcraft::test {

namespace {

void appendLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void writeBytes(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

}  // namespace

void writeTapeFile(const std::filesystem::path& path, std::span<const int16_t> samples) {
    constexpr uint32_t kRate = 44100;
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> image;
    image.reserve(44 + dataBytes);
    image.insert(image.end(), {'R', 'I', 'F', 'F'});
    appendLittleEndian(image, 36 + dataBytes, 4);
    image.insert(image.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    appendLittleEndian(image, 16, 4);
    appendLittleEndian(image, 1, 2);  // integer PCM
    appendLittleEndian(image, 1, 2);  // mono
    appendLittleEndian(image, kRate, 4);
    appendLittleEndian(image, kRate * 2, 4);
    appendLittleEndian(image, 2, 2);
    appendLittleEndian(image, 16, 2);
    image.insert(image.end(), {'d', 'a', 't', 'a'});
    appendLittleEndian(image, dataBytes, 4);
    for (int16_t s : samples) appendLittleEndian(image, static_cast<uint16_t>(s), 2);
    writeBytes(path, image.data(), image.size());
}

void writeTextFile(const std::filesystem::path& path, std::string_view text) {
    writeBytes(path, text.data(), text.size());
}

}  // namespace spoolcraft::test
