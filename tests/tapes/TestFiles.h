// Real files for the tape tests: a temporary folder removed afterwards, whole-file writes,
// and 16-bit mono WAV images whose samples the tests choose.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace spoolcraft::test {

// Gives tests real files to work on: a scratch folder that lives as long as its object, writers
// that create the parent folders they need, and little-endian helpers that build WAV images in
// memory. A test builds the bytes, writes them under the folder and hands the path to the code it
// checks. The folder and all it holds go when the object leaves scope, so paths taken from it must
// not outlive it.
class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/spoolcraft-tapes-XXXXXX";
        // mkdtemp overwrites the six X's in place, so pattern holds the real folder name
        // afterwards. Without a folder no test could go on, hence the abort.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        // Canonical, because the kernel names mapped files by their resolved path.
        root = std::filesystem::canonical(pattern).string();
    }
    ~TempFolder() {
        // The overload with an error code is used because an exception leaving a destructor would
        // end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // A copy would hold the same path, and the first of the two to be destroyed would remove the
    // folder under the other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return root; }
    std::string operator/(std::string_view relative) const { return root + "/" + std::string(relative); }

private:
    std::string root;
};

inline void makeFolders(const std::string& folder) { std::filesystem::create_directories(folder); }

inline void writeFile(const std::string& path, std::span<const uint8_t> bytes) {
    makeFolders(std::filesystem::path(path).parent_path().string());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeFile(const std::string& path, std::string_view text) {
    writeFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

inline void appendLe16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void appendLe32(std::vector<uint8_t>& out, uint32_t v) {
    // Lowest byte first: 0x01020304 is appended as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A plain PCM 16-bit mono file, the way the tapes are usually stored.
inline std::vector<uint8_t> pcm16MonoWav(std::span<const int16_t> samples, uint32_t sampleRate = 44100) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> image = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8-byte header: 4 bytes of WAVE, 24 of fmt chunk and 8 of
    // data header make 36. For 100 samples the field is 236.
    appendLe32(image, 36 + dataBytes);
    image.insert(image.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    appendLe32(image, 16);
    appendLe16(image, 1);
    appendLe16(image, 1);
    appendLe32(image, sampleRate);
    // Bytes per second: a mono 16-bit frame takes 2 bytes, so 44100 Hz gives 88200.
    appendLe32(image, sampleRate * 2);
    appendLe16(image, 2);
    appendLe16(image, 16);
    image.insert(image.end(), {'d', 'a', 't', 'a'});
    appendLe32(image, dataBytes);
    for (int16_t s : samples) appendLe16(image, static_cast<uint16_t>(s));
    return image;
}

inline std::vector<uint8_t> constantTapeWav(int16_t value, size_t frames) {
    const std::vector<int16_t> samples(frames, value);
    return pcm16MonoWav(samples);
}

}  // namespace spoolcraft::test
