#include "tools/tapes/TapeWav.h"

#include <sndfile.h>

#include "tools/common/FileOutput.h"
#include "tools/common/ToolError.h"
#include "tools/tapes/PeriodicTone.h"

namespace spoolcraft::tools {

void writeTapeWav(const std::string& path, std::span<const int16_t> samples) {
    PendingFile file(path);
    SF_INFO info{};
    info.samplerate = kTapeRateHz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sound = sf_open_fd(file.descriptor(), SFM_WRITE, &info, SF_TRUE);
    if (sound == nullptr) throw ToolError("cannot write " + inQuotes(path) + ": " + sf_strerror(nullptr));
    file.releaseDescriptor();
    const auto count = static_cast<sf_count_t>(samples.size());
    const bool written = sf_write_short(sound, samples.data(), count) == count;
    const int closed = sf_close(sound);
    if (!written || closed != 0) throw ToolError("cannot write " + inQuotes(path));
    file.commit();
}

}  // namespace spoolcraft::tools
