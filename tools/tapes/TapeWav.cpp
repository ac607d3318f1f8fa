/*
 * Writes one tape through libsndfile into a pending file, which takes its final name only after
 * both the write and the close have succeeded.
 */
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
    // SF_TRUE above makes sf_close close the descriptor, so the pending file has to give up its
    // hold on it.
    file.releaseDescriptor();
    const auto count = static_cast<sf_count_t>(samples.size());
    const bool written = sf_write_short(sound, samples.data(), count) == count;
    // libsndfile keeps the system's reason ("No space left on device") with the file.
    const std::string why = written ? std::string() : sf_strerror(sound);
    // Closed before either throw, since nothing else frees the handle, and after the error text
    // was read from it.
    const int closed = sf_close(sound);
    if (!written) throw ToolError("cannot write " + inQuotes(path) + ": " + why);
    if (closed != 0) throw ToolError("cannot write " + inQuotes(path) + ": " + sf_error_number(closed));
    file.commit();
}

}  // namespace spoolcraft::tools
