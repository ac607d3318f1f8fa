#include "tools/tapes/Recording.h"

#include <samplerate.h>
#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "tapes/BoundedFile.h"
#include "tools/common/DecimalText.h"
#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

constexpr sf_count_t kReadFrames = 4096;

// libsndfile cuts a chunk that runs past the end of the file to what is there and says so in
// its header log: "data : 555660 (should be 4956)" for WAV, "SSND : ..." for AIFF. The
// number the header gave, when its data chunk claimed more than the file holds.
std::optional<long long> claimedBeyondFile(SNDFILE* file, long long& held) {
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    for (std::string_view text(log); !text.empty();) {
        const size_t lineFeed = text.find('\n');
        std::string_view line = text.substr(0, lineFeed);
        text = lineFeed == std::string_view::npos ? std::string_view() : text.substr(lineFeed + 1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (!line.starts_with("data : ") && !line.starts_with("SSND : ")) continue;
        long long claimed = 0;
        long long actual = 0;
        const std::string copy(line.substr(7));
        if (std::sscanf(copy.c_str(), "%lld (should be %lld)", &claimed, &actual) == 2 && actual < claimed) {
            held = actual;
            return claimed;
        }
    }
    return std::nullopt;
}

std::string secondsText(double seconds) { return formatFixed(seconds, seconds < 10.0 ? 2 : 1) + " s"; }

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
    // A rate of 1 Hz would be resampled into 44,100 times as many samples.
    if (info.samplerate < kLowestRecordingRateHz || info.samplerate > kHighestRecordingRateHz) {
        sf_close(file);
        throw ToolError(inQuotes(path) + ": its header gives a sample rate of " + std::to_string(info.samplerate) +
                        " Hz, outside " + std::to_string(kLowestRecordingRateHz) + ".." +
                        std::to_string(kHighestRecordingRateHz) + " Hz: a damaged header, or not a recording");
    }
    long long heldBytes = 0;
    if (const std::optional<long long> claimed = claimedBeyondFile(file, heldBytes)) {
        sf_close(file);
        std::string claim =
            std::to_string(*claimed) + " bytes of sound but the file holds " + std::to_string(heldBytes);
        if (info.frames > 0 && heldBytes > 0) {
            const double bytesPerFrame = static_cast<double>(heldBytes) / static_cast<double>(info.frames);
            claim = secondsText(static_cast<double>(*claimed) / bytesPerFrame / info.samplerate) +
                    " of sound but the file holds " + secondsText(static_cast<double>(info.frames) / info.samplerate);
        }
        throw ToolError(inQuotes(path) + " is cut short: its header claims " + claim +
                        " (copied or recorded only in part?)");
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
    // A compressed file (FLAC) cut short decodes fewer frames than its header announced.
    if (info.frames > 0 && static_cast<sf_count_t>(recording.mono.size()) < info.frames) {
        throw ToolError(inQuotes(path) + " is cut short: its header announces " +
                        secondsText(static_cast<double>(info.frames) / info.samplerate) + " but it holds " +
                        secondsText(static_cast<double>(recording.mono.size()) / info.samplerate));
    }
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
