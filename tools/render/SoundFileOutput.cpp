/*
 * Picks a sound file type and sample format, then encodes float buffers through libsndfile into a
 * PendingFile. chooseFileType() settles the type before a SoundFileOutput is built, and the
 * constructor then takes one of two paths. A WAV to a stream target gets a handwritten header and
 * headerless samples passed on by callbacks, while everything else is written by libsndfile
 * straight to the descriptor. Calls run constructor, write() as often as needed, then commit() as
 * the last one. The streamed path keeps its byte count and first failure in streamed_, which the
 * callbacks, write() and completeStreamedHeader() share.
 */
#include "tools/render/SoundFileOutput.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <span>

#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

// Folds ASCII letters only, whatever the locale; other bytes, UTF-8 included, pass unchanged.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The text after the last dot of the file name, without the dot: "take.old.wav" gives "wav". Empty
// for "take", for "take." and for "a.b/take", whose dot belongs to a folder.
std::string extensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return {};
    if (dot == (slash == std::string::npos ? 0 : slash + 1)) return {};  // ".wav" alone is a hidden name
    return path.substr(dot + 1);
}

// `info` counts only when `exists` is true, as a failed stat() fills nothing in. The standard
// output name is a stream target even when the shell sends it to a plain file;
// completeStreamedHeader() deals with that case.
bool isStreamTarget(const std::string& path, const struct stat& info, bool exists) {
    if (path == kStandardOutputName) return true;
    return exists && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode));
}

int majorFormat(FileType type) {
    switch (type) {
        case FileType::Wav: return SF_FORMAT_WAV;
        case FileType::Flac: return SF_FORMAT_FLAC;
        case FileType::Aiff: return SF_FORMAT_AIFF;
        case FileType::OggVorbis: return SF_FORMAT_OGG;
    }
    // Reached only by a value outside the enum.
    return SF_FORMAT_WAV;
}

// Serves both paths: the constructor joins the result to a container format or, for a streamed
// WAV, to SF_FORMAT_RAW.
int subtypeOf(FileType type, SampleFormat format) {
    if (type == FileType::OggVorbis) return SF_FORMAT_VORBIS;  // compressed: no sample format
    switch (format) {
        case SampleFormat::Pcm16: return SF_FORMAT_PCM_16;
        case SampleFormat::Pcm24: return SF_FORMAT_PCM_24;
        case SampleFormat::Float32: return SF_FORMAT_FLOAT;
    }
    return SF_FORMAT_PCM_24;
}

// Asked in the constructor's initializer list, because file_ must know how it will write before
// the body runs.
bool streamsAsWav(const std::string& path, FileType type) {
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    return type == FileType::Wav && isStreamTarget(path, info, exists);
}

// Appends the lowest `size` bytes, lowest first: 0x1234 with size 2 adds 34 12. Higher bytes are
// dropped, and size must not exceed 4, since a shift by 32 bits or more is undefined here.
void putLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A WAV header whose RIFF and data sizes are 0xFFFFFFFF, "until the stream ends": what a
// stream writer that cannot go back puts there, and readers take.
std::vector<uint8_t> streamedWavHeader(int channels, int sampleRate, SampleFormat format) {
    const bool isFloat = format == SampleFormat::Float32;
    const uint32_t bytesPerSample = format == SampleFormat::Pcm16 ? 2 : format == SampleFormat::Pcm24 ? 3 : 4;
    // Bytes of one frame over all channels: 24-bit stereo gives 3 * 2 = 6, so at 48000 Hz the byte
    // rate below is 288000.
    const uint32_t blockAlign = bytesPerSample * static_cast<uint32_t>(channels);
    std::vector<uint8_t> header;
    const auto tag = [&](const char* fourChars) {
        for (int i = 0; i < 4; ++i) header.push_back(static_cast<uint8_t>(fourChars[i]));
    };
    tag("RIFF");
    putLittleEndian(header, 0xFFFFFFFFu, 4);
    tag("WAVE");
    tag("fmt ");
    // The format chunk has 16 bytes for PCM and 18 for float, which adds a two-byte extension
    // size. The whole header is therefore 44 or 46 bytes long.
    putLittleEndian(header, isFloat ? 18 : 16, 4);
    putLittleEndian(header, isFloat ? 3 : 1, 2);  // IEEE float or integer PCM
    putLittleEndian(header, static_cast<uint32_t>(channels), 2);
    putLittleEndian(header, static_cast<uint32_t>(sampleRate), 4);
    putLittleEndian(header, static_cast<uint32_t>(sampleRate) * blockAlign, 4);
    putLittleEndian(header, blockAlign, 2);
    putLittleEndian(header, bytesPerSample * 8, 2);
    if (isFloat) putLittleEndian(header, 0, 2);  // no extension
    // The data size has to stay the last four bytes of the header and the RIFF size at offset 4:
    // completeStreamedHeader() overwrites them at those places.
    tag("data");
    putLittleEndian(header, 0xFFFFFFFFu, 4);
    return header;
}

// libsndfile encodes the samples of a streamed WAV as headerless little-endian data into
// these calls, which pass every byte on at once; it never reads or goes back.
using StreamedBytes = SoundFileOutput::StreamedBytes;
// Length, seek and tell all answer with the bytes passed on so far, since the end of the data is
// the only position a stream has.
sf_count_t streamedLength(void* user) { return static_cast<StreamedBytes*>(user)->written; }
sf_count_t streamedSeek(sf_count_t, int, void* user) { return static_cast<StreamedBytes*>(user)->written; }
sf_count_t streamedRead(void*, sf_count_t, void*) { return 0; }
sf_count_t streamedTell(void* user) { return static_cast<StreamedBytes*>(user)->written; }
sf_count_t streamedWrite(const void* data, sf_count_t count, void* user) {
    auto* streamed = static_cast<StreamedBytes*>(user);
    // No exception through libsndfile's C frames: the failure is kept and told by write().
    try {
        streamed->file->writeAll(std::span(static_cast<const uint8_t*>(data), static_cast<size_t>(count)));
    } catch (const ToolError& error) {
        // Returning 0 makes the write come up short in libsndfile, which is how write() learns
        // that it must look at this text.
        streamed->failure = error.what();
        return 0;
    }
    // Counted only after the bytes went out, and without the header, so it is the data size that
    // completeStreamedHeader() needs.
    streamed->written += count;
    return count;
}

}  // namespace

// Exact and case-sensitive, unlike parseFileType(): "Float" gives nullopt.
std::optional<SampleFormat> parseSampleFormat(std::string_view text) {
    if (text == "16") return SampleFormat::Pcm16;
    if (text == "24") return SampleFormat::Pcm24;
    if (text == "float" || text == "32f") return SampleFormat::Float32;
    return std::nullopt;
}

std::optional<FileType> parseFileType(std::string_view text) {
    const std::string lower = lowerCase(text);
    if (lower == "wav" || lower == "wave") return FileType::Wav;
    if (lower == "flac") return FileType::Flac;
    if (lower == "aiff" || lower == "aif") return FileType::Aiff;
    if (lower == "ogg" || lower == "oga") return FileType::OggVorbis;
    return std::nullopt;
}

const char* fileTypeName(FileType type) {
    switch (type) {
        case FileType::Wav: return "WAV";
        case FileType::Flac: return "FLAC";
        case FileType::Aiff: return "AIFF";
        case FileType::OggVorbis: return "Ogg Vorbis";
    }
    return "WAV";
}

// A given type wins over the extension, and a known extension wins over the WAV default of stream
// targets. A folder is refused first, even with a given type.
FileType chooseFileType(const std::string& path, std::optional<FileType> given, SampleFormat format) {
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        throw ToolError("cannot write " + inQuotes(path) + ": it is a folder");
    }
    FileType type = FileType::Wav;
    if (given) {
        type = *given;
    } else if (const std::string extension = extensionOf(path); !extension.empty() && parseFileType(extension)) {
        type = *parseFileType(extension);
    } else if (!isStreamTarget(path, info, exists)) {
        throw UsageError("cannot tell which type of file to write from the name " + inQuotes(path) +
                         ": end it in .wav, .flac, .aiff or .ogg, or give --type");
    }
    // Checked after the choice, so it holds for a FLAC type from either source: "take.flac" with
    // Float32 throws.
    if (type == FileType::Flac && format == SampleFormat::Float32) {
        throw UsageError("FLAC holds 16- or 24-bit samples, not float: give --format 16 or 24 for " + inQuotes(path));
    }
    return type;
}

SoundFileOutput::SoundFileOutput(const std::string& path, FileType type, int channels, int sampleRate,
                                 SampleFormat format)
    : file_(path, streamsAsWav(path, type) ? StreamWriting::Direct : StreamWriting::Gathered), channels_(channels) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = majorFormat(type) | subtypeOf(type, format);
    // From here to the return libsndfile never sees the descriptor; its bytes reach file_ through
    // streamedWrite().
    if (file_.streams() && type == FileType::Wav) {
        const std::vector<uint8_t> header = streamedWavHeader(channels, sampleRate, format);
        // Taken before the header goes out, as standard output may already hold earlier bytes and
        // the header then does not begin at 0. A pipe cannot seek and gives -1.
        streamed_.headerAt = ::lseek(file_.descriptor(), 0, SEEK_CUR);
        streamed_.headerBytes = static_cast<int64_t>(header.size());
        file_.writeAll(header);
        // Raw makes libsndfile add no header of its own, and the byte order must be little-endian
        // to match the WAV header already written.
        info.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | subtypeOf(type, format);
        // The callbacks keep pointers to file_ and streamed_, so this object must not change its
        // address; the deleted copy operations see to that.
        streamed_.file = &file_;
        static SF_VIRTUAL_IO calls{streamedLength, streamedSeek, streamedRead, streamedWrite, streamedTell};
        sound_ = sf_open_virtual(&calls, SFM_WRITE, &info, &streamed_);
        if (sound_ == nullptr) throw ToolError("cannot write " + inQuotes(path) + ": " + sf_strerror(nullptr));
        // Without clipping, a float beyond full scale can wrap round to the opposite sign when
        // converted to integers. It must be set before the first write().
        if (format != SampleFormat::Float32) sf_command(sound_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        return;
    }
    // Asked before opening so that the message can name the channels and rate, as for FLAC with
    // more than 8 channels.
    if (sf_format_check(&info) == 0) {
        throw ToolError("cannot write " + inQuotes(path) + ": libsndfile cannot write " + fileTypeName(type) +
                        " with " + std::to_string(channels) + " channels at " + std::to_string(sampleRate) + " Hz");
    }
    sound_ = sf_open_fd(file_.descriptor(), SFM_WRITE, &info, SF_TRUE);
    if (sound_ == nullptr) {
        throw ToolError("cannot write " + inQuotes(path) + ": " + sf_strerror(nullptr));
    }
    // SF_TRUE above makes sf_close() close the descriptor, so file_ has to give it up or it would
    // have two owners.
    file_.releaseDescriptor();
    if (format != SampleFormat::Float32) sf_command(sound_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

// Standard output that is a plain file (`-o - > take.wav`) can go back: its header then gets
// the real sizes, as a renamed file has them. A pipe or a file opened for appending keeps
// "until the stream ends".
void SoundFileOutput::completeStreamedHeader() {
    const int descriptor = file_.descriptor();
    struct stat info {};
    // A target that cannot seek or is no regular file keeps its open-ended sizes. So does one
    // opened for appending, where Linux's pwrite() adds at the end whatever the offset.
    if (streamed_.headerAt < 0 || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
        (::fcntl(descriptor, F_GETFL) & O_APPEND) != 0) {
        return;
    }
    const auto dataBytes = static_cast<uint64_t>(streamed_.written);
    // The size fields have 32 bits; a longer take also keeps the open-ended sizes.
    if (dataBytes + static_cast<uint64_t>(streamed_.headerBytes) > 0xFFFFFFFFu) return;
    const auto put = [&](int64_t offset, uint32_t value) {
        std::vector<uint8_t> bytes;
        putLittleEndian(bytes, value, 4);
        return ::pwrite(descriptor, bytes.data(), 4, streamed_.headerAt + offset) == 4;
    };
    // The RIFF size leaves out its own tag and size field, 8 bytes: 1000 data bytes after a
    // 44-byte header give 1036.
    const auto riffBytes = static_cast<uint32_t>(dataBytes + static_cast<uint64_t>(streamed_.headerBytes) - 8);
    if (!put(4, riffBytes) || !put(streamed_.headerBytes - 4, static_cast<uint32_t>(dataBytes))) {
        throw ToolError("cannot write " + inQuotes(file_.finalPath()) + ": " + std::strerror(errno));
    }
}

// Closes a file that was never committed. This body runs before the members are destroyed, so the
// callbacks can still reach file_ and streamed_ during sf_close().
SoundFileOutput::~SoundFileOutput() {
    if (sound_ != nullptr) sf_close(sound_);
}

void SoundFileOutput::write(const float* const* channels, int frames) {
    interleaved_.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels_));
    for (int frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels_; ++channel) {
            // libsndfile takes whole frames: in stereo, channel 1 of frame 3 lands at 3 * 2 + 1 =
            // 7.
            interleaved_[static_cast<size_t>(frame * channels_ + channel)] = channels[channel][frame];
        }
    }
    if (sf_writef_float(sound_, interleaved_.data(), frames) != frames) {
        // The text kept by streamedWrite() comes first, as it holds the cause while libsndfile saw
        // only a short write.
        if (!streamed_.failure.empty()) throw ToolError(streamed_.failure);
        throw ToolError("cannot write " + inQuotes(file_.finalPath()) + ": " + sf_strerror(sound_));
    }
}

void SoundFileOutput::commit() {
    const int result = sf_close(sound_);
    // Cleared before the check, so that the destructor does not close the handle again if this
    // throws.
    sound_ = nullptr;
    if (result != 0) throw ToolError("cannot write " + inQuotes(file_.finalPath()) + ": " + sf_error_number(result));
    // Must follow sf_close(), which may still pass bytes on, and come before file_.commit(), as it
    // needs the descriptor.
    if (streamed_.file != nullptr) completeStreamedHeader();
    file_.commit();
}

}  // namespace spoolcraft::tools
