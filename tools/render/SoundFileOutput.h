// The rendered audio as a sound file of the type its name asks for (WAV, FLAC, AIFF or Ogg
// Vorbis, all encoded by libsndfile), through a PendingFile: renamed into place only once
// complete. WAV to standard output, a device or a FIFO streams as it is rendered, its
// header saying "length unknown" as streamed WAV does; the other types are gathered and
// copied there once complete (their writers go back to the start).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/FileOutput.h"

struct sf_private_tag;

namespace spoolcraft::tools {

enum class SampleFormat { Pcm16, Pcm24, Float32 };
enum class FileType { Wav, Flac, Aiff, OggVorbis };

// "16", "24" or "float" (also "32f").
std::optional<SampleFormat> parseSampleFormat(std::string_view text);
// "wav", "flac", "aiff" (also "aif") or "ogg" (also "oga"), ignoring case.
std::optional<FileType> parseFileType(std::string_view text);
const char* fileTypeName(FileType type);

// The type of an output: the one given, else the one the name's extension says. Standard
// output, devices and FIFOs without a known extension are WAV. Throws ToolError when a
// file's name has no extension or an unknown one, and when the type cannot hold the format
// (FLAC has no float samples).
FileType chooseFileType(const std::string& path, std::optional<FileType> given, SampleFormat format);

class SoundFileOutput {
public:
    // Throws ToolError naming the path when the file cannot be created.
    SoundFileOutput(const std::string& path, FileType type, int channels, int sampleRate, SampleFormat format);
    ~SoundFileOutput();
    SoundFileOutput(const SoundFileOutput&) = delete;
    SoundFileOutput& operator=(const SoundFileOutput&) = delete;

    bool streams() const { return file_.streams(); }
    // One buffer per channel, `frames` samples each; PCM formats clip at full scale.
    void write(const float* const* channels, int frames);
    // Finishes the file and gives it its name; throws ToolError on failure.
    void commit();

    // The bytes libsndfile encoded for a streamed WAV, not yet passed on.
    struct StreamedBytes {
        PendingFile* file = nullptr;
        int64_t written = 0;
        std::string failure;    // why passing bytes on failed; empty while all is well
        int64_t headerAt = -1;  // where the header began in a target that can seek; -1 otherwise
        int64_t headerBytes = 0;
    };

private:
    void completeStreamedHeader();

    PendingFile file_;
    StreamedBytes streamed_;
    sf_private_tag* sound_ = nullptr;
    int channels_ = 0;
    std::vector<float> interleaved_;
};

}  // namespace spoolcraft::tools
