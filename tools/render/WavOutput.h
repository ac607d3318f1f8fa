// The rendered audio as a WAV file, written under a temporary name in the output's folder
// and renamed only once complete.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/FileOutput.h"

struct sf_private_tag;

namespace spoolcraft::tools {

enum class WavFormat { Pcm16, Pcm24, Float32 };

// "16", "24" or "float" (also "32f").
std::optional<WavFormat> parseWavFormat(std::string_view text);

class WavOutput {
public:
    // Throws ToolError naming the path when the file cannot be created.
    WavOutput(const std::string& path, int channels, int sampleRate, WavFormat format);
    ~WavOutput();
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;

    // One buffer per channel, `frames` samples each; PCM formats clip at full scale.
    void write(const float* const* channels, int frames);
    // Finishes the file and gives it its name; throws ToolError on failure.
    void commit();

private:
    PendingFile file_;
    sf_private_tag* sound_ = nullptr;
    int channels_ = 0;
    std::vector<float> interleaved_;
};

}  // namespace spoolcraft::tools
