#include "tools/tapes/Recording.h"

#include <samplerate.h>
#include <sndfile.h>

#include <unistd.h>

#include <cmath>

#include "tapes/BoundedFile.h"
#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

constexpr sf_count_t kReadFrames = 4096;

}  // namespace

Recording readRecording(const std::string& path) {
    // A recording is bounded as a tape is; a FIFO or a device is refused before it is read.
    FileRead opened;
    size_t fileSize = 0;
    const int descriptor = openBoundedFile(path, kMaxTapeFileBytes, opened, fileSize);
    if (descriptor < 0)
        throw ToolError("cannot read " + inQuotes(path) + ": " + describeFileRead(opened, kMaxTapeFileBytes));
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE);
    if (file == nullptr) {
        ::close(descriptor);
        throw ToolError("cannot read " + inQuotes(path) + ": " + sf_strerror(nullptr));
    }
    Recording recording;
    recording.sampleRateHz = info.samplerate;
    recording.channels = info.channels;
    if (info.channels < 1 || info.samplerate <= 0) {
        sf_close(file);
        throw ToolError("cannot read " + inQuotes(path) + ": no channels or no sample rate");
    }
    // Float files may hold values beyond full scale; they are kept, and normalisation or
    // the clip count deals with them.
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    std::vector<float> block(static_cast<size_t>(kReadFrames * info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(file, block.data(), kReadFrames);
        if (got <= 0) break;
        for (sf_count_t frame = 0; frame < got; ++frame) {
            double sum = 0.0;
            for (int c = 0; c < info.channels; ++c) sum += block[static_cast<size_t>(frame * info.channels + c)];
            const double mean = sum / info.channels;
            recording.mono.push_back(std::isfinite(mean) ? static_cast<float>(mean) : 0.0f);
        }
    }
    const int error = sf_error(file);
    sf_close(file);
    if (error != SF_ERR_NO_ERROR) throw ToolError("cannot read " + inQuotes(path) + ": " + sf_error_number(error));
    if (recording.mono.empty()) throw ToolError(inQuotes(path) + " holds no audio");
    return recording;
}

std::vector<float> resampled(std::span<const float> samples, double ratio) {
    if (std::fabs(ratio - 1.0) < 1e-12) return std::vector<float>(samples.begin(), samples.end());
    std::vector<float> out(static_cast<size_t>(std::ceil(static_cast<double>(samples.size()) * ratio)) + 16);
    SRC_DATA data{};
    data.data_in = samples.data();
    data.input_frames = static_cast<long>(samples.size());
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size());
    data.src_ratio = ratio;
    // The fastest sinc converter keeps 80% of the band (17.6 kHz at 44.1 kHz) at the same
    // 97 dB signal-to-noise ratio as the slower ones.
    const int error = src_simple(&data, SRC_SINC_FASTEST, 1);
    if (error != 0) throw ToolError(std::string("resampling failed: ") + src_strerror(error));
    out.resize(static_cast<size_t>(data.output_frames_gen));
    return out;
}

}  // namespace spoolcraft::tools
