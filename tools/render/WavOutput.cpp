/*
 * Interleaves per-channel float buffers and has libsndfile encode them as WAV into a PendingFile's
 * descriptor. Calls run constructor, write() as often as needed, then a single commit(), which
 * closes the libsndfile handle before committing the file so that the header is finished first.
 */
#include "tools/render/WavOutput.h"

#include <sndfile.h>

#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

std::optional<WavFormat> parseWavFormat(std::string_view text) {
    if (text == "16") return WavFormat::Pcm16;
    if (text == "24") return WavFormat::Pcm24;
    if (text == "float" || text == "32f") return WavFormat::Float32;
    return std::nullopt;
}

WavOutput::WavOutput(const std::string& path, int channels, int sampleRate, WavFormat format)
    : file_(path), channels_(channels) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (format == WavFormat::Pcm16   ? SF_FORMAT_PCM_16
                                   : format == WavFormat::Pcm24 ? SF_FORMAT_PCM_24
                                                                : SF_FORMAT_FLOAT);
    sound_ = sf_open_fd(file_.descriptor(), SFM_WRITE, &info, SF_TRUE);
    if (sound_ == nullptr) {
        throw ToolError("cannot write " + inQuotes(path) + ": " + sf_strerror(nullptr));
    }
    // sf_close() will close the descriptor because of SF_TRUE above, so file_ must no longer own
    // it.
    file_.releaseDescriptor();
    // Keeps PCM samples beyond full scale from wrapping round; float files store them unchanged.
    if (format != WavFormat::Float32) sf_command(sound_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

WavOutput::~WavOutput() {
    if (sound_ != nullptr) sf_close(sound_);
}

void WavOutput::write(const float* const* channels, int frames) {
    interleaved_.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels_));
    for (int frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels_; ++channel) {
            // Frame by frame: in stereo, channel 0 of frame 2 goes to index 4.
            interleaved_[static_cast<size_t>(frame * channels_ + channel)] = channels[channel][frame];
        }
    }
    if (sf_writef_float(sound_, interleaved_.data(), frames) != frames) {
        throw ToolError("cannot write " + inQuotes(file_.finalPath()) + ": " + sf_strerror(sound_));
    }
}

void WavOutput::commit() {
    const int result = sf_close(sound_);
    // Cleared even when closing failed, or the destructor would close the handle a second time.
    sound_ = nullptr;
    if (result != 0) throw ToolError("cannot write " + inQuotes(file_.finalPath()) + ": " + sf_error_number(result));
    file_.commit();
}

}  // namespace spoolcraft::tools
