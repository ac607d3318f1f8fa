/*
 * Turns WAVE files into 16-bit, single-channel tapes. loadTape reads the file, parseWav decodes it
 * through decodeWav into one float vector per channel, and toTapeSamples converts the first
 * channel. inspectTape runs the same decoder but keeps the floats and reports the reason for a
 * refusal. Both catch a failed allocation, and no state survives between calls.
 */
#include "tapes/WavReader.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace spoolcraft {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 16;
// Tested by both toTapeSamples and inspectTape, which must agree on what is too short.
constexpr size_t kMinTapeFrames = 64;
// Ties the size written out in describeWavStatus to the real bound: changing one without the other
// stops the build.
static_assert(kMaxTapeFileBytes >> 20 == 528, "the bound describeWavStatus names");

// Assembling little-endian values byte by byte works at any alignment and on any host byte order.
uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened to unsigned before shifting, because a top byte of 128 or more shifted by
// 24 would not fit a signed int.
uint32_t read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The array length 5 admits a four-character literal with its terminator; only the four characters
// are compared.
bool hasId(const uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

// The zero defaults matter: when no format chunk precedes the data, channelCount stays 0 and
// decodeWav answers BadFormat.
struct Format {
    uint16_t tag = 0;
    uint16_t channelCount = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
};

enum class SampleKind { Unsupported, Unsigned8, Signed16, Signed24, Signed32, Float32 };

// Every supported kind has a width of 8, 16, 24 or 32 bits, so the bytes per sample in decodeWav
// are whole and never zero.
SampleKind sampleKindOf(const Format& format) {
    if (format.tag == kFormatFloat && format.bitsPerSample == 32) return SampleKind::Float32;
    if (format.tag != kFormatPcm) return SampleKind::Unsupported;
    switch (format.bitsPerSample) {
        case 8: return SampleKind::Unsigned8;
        case 16: return SampleKind::Signed16;
        case 24: return SampleKind::Signed24;
        case 32: return SampleKind::Signed32;
        default: return SampleKind::Unsupported;
    }
}

// Integers are divided by the size of their most negative value: 8-bit 0 becomes -1.0, 128 becomes
// 0.0 and 255 about 0.992. Float samples pass through bit for bit, so they may exceed 1 or be NaN;
// toTapeSample deals with both.
float decodeSample(SampleKind kind, const uint8_t* p) {
    switch (kind) {
        case SampleKind::Unsigned8: return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
        case SampleKind::Signed16: return static_cast<float>(static_cast<int16_t>(read16(p))) / 32768.0f;
        case SampleKind::Signed24: {
            // Shift the three bytes to the top of 32 bits so the sign lands in place.
            const int32_t v =
                static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                     static_cast<uint32_t>(p[2]) << 24) >>
                8;
            return static_cast<float>(v) / 8388608.0f;
        }
        case SampleKind::Signed32:
            return static_cast<float>(static_cast<double>(static_cast<int32_t>(read32(p))) * 0x1p-31);
        case SampleKind::Float32: return std::bit_cast<float>(read32(p));
        case SampleKind::Unsupported: break;
    }
    return 0.0f;
}

}  // namespace

const char* describeWavStatus(WavStatus status) {
    switch (status) {
        case WavStatus::Ok: return "ok";
        case WavStatus::Unreadable: return "cannot be read";
        case WavStatus::NotRegularFile: return "not a regular file (a folder, a FIFO or a device)";
        case WavStatus::FileTooLarge: return "larger than a tape may be (528 MB)";
        case WavStatus::NotRiffWave: return "not a RIFF/WAVE file";
        case WavStatus::NoDataChunk: return "no data chunk";
        case WavStatus::BadFormat: return "no usable format chunk (channels or sample rate)";
        case WavStatus::UnsupportedFormat: return "unsupported sample format (8/16/24/32-bit PCM or 32-bit float only)";
        case WavStatus::NoWholeFrame: return "the data chunk holds no whole frame";
        case WavStatus::TooShort: return "fewer than 64 frames";
    }
    return "unknown";
}

bool parseWav(std::span<const uint8_t> bytes, WavAudio& audio) { return decodeWav(bytes, audio) == WavStatus::Ok; }

WavStatus decodeWav(std::span<const uint8_t> bytes, WavAudio& audio) {
    audio.sampleRate = 44100.0;
    audio.channels.clear();
    audio.formatTag = 0;
    audio.bitsPerSample = 0;
    audio.missingDataBytes = 0;

    // Offsets are 64-bit so that a chunk size near 4 GiB cannot wrap around on a 32-bit target.
    const uint64_t size = bytes.size();
    const uint8_t* image = bytes.data();
    // The length is tested before any byte is read. The size field in bytes 4 to 7 is not
    // consulted; the real length of the image bounds everything below.
    if (size < 12 || !hasId(image, "RIFF")) return WavStatus::NotRiffWave;
    if (!hasId(image + 8, "WAVE")) return WavStatus::NotRiffWave;
    // 12 bytes of file header plus 8 of the first chunk header.
    if (size < 20) return WavStatus::NoDataChunk;

    Format format;
    uint64_t dataOffset = 0;
    uint64_t dataBytes = 0;
    bool dataFound = false;
    // On each pass header + 8 <= size holds, established above and renewed before each advance.
    // The chunk header is thus readable and `remaining` cannot wrap below zero.
    for (uint64_t header = 12;;) {
        const uint8_t* chunk = image + header;
        const uint64_t chunkSize = read32(chunk + 4);
        const uint64_t body = header + 8;
        const uint64_t remaining = size - body;
        // A format chunk that is too short or cut off is passed over like an unknown one, and a
        // later complete one replaces an earlier. One placed after the data chunk is never seen,
        // because the data chunk ends the walk.
        if (hasId(chunk, "fmt ") && chunkSize >= 16 && remaining >= 16) {
            const uint8_t* f = image + body;
            format.tag = read16(f);
            format.channelCount = read16(f + 2);
            format.sampleRate = read32(f + 4);
            format.bitsPerSample = read16(f + 14);
            // The extensible format names the real one in the first two bytes of its sub-format.
            if (chunkSize >= 26 && format.tag == kFormatExtensible && remaining >= 26) format.tag = read16(f + 24);
        } else if (hasId(chunk, "data")) {
            // A truncated file keeps what it holds.
            dataOffset = body;
            // With 1000 bytes claimed and 600 left in the file, 600 are decoded and
            // missingDataBytes becomes 400.
            dataBytes = chunkSize < remaining ? chunkSize : remaining;
            audio.missingDataBytes = chunkSize - dataBytes;
            dataFound = true;
            break;
        }
        // A chunk at 12 with size 5 has its body at 20 and its successor at 26, not 25.
        const uint64_t next = body + chunkSize + (chunkSize & 1);  // chunks are padded to even length
        if (next + 8 > size) return WavStatus::NoDataChunk;
        header = next;
    }
    if (!dataFound) return WavStatus::NoDataChunk;
    // Stored before the checks so that a refused format can still be shown to the caller.
    audio.formatTag = format.tag;
    audio.bitsPerSample = format.bitsPerSample;
    if (format.channelCount < 1 || format.channelCount > kMaxChannels || format.sampleRate == 0) {
        return WavStatus::BadFormat;
    }
    const SampleKind kind = sampleKindOf(format);
    if (kind == SampleKind::Unsupported) return WavStatus::UnsupportedFormat;

    audio.sampleRate = static_cast<double>(format.sampleRate);
    const uint64_t sampleBytes = format.bitsPerSample / 8;
    const uint64_t frameBytes = format.channelCount * sampleBytes;
    // Stereo 16-bit has 4 bytes per frame, so 10 data bytes give 2 frames and the last 2 bytes are
    // ignored. The checks above ensure that frameBytes is not zero.
    const uint64_t frameCount = dataBytes / frameBytes;
    audio.channels.assign(format.channelCount, std::vector<float>(static_cast<size_t>(frameCount), 0.0f));
    const uint8_t* sample = image + dataOffset;
    // Samples are interleaved, one per channel in each frame, so channels must be the inner loop
    // for the running pointer to stay in step.
    for (size_t frame = 0; frame < frameCount; ++frame) {
        for (auto& channel : audio.channels) {
            channel[frame] = decodeSample(kind, sample);
            sample += sampleBytes;
        }
    }
    // With no whole frame the channels exist but are empty.
    return dataBytes >= frameBytes ? WavStatus::Ok : WavStatus::NoWholeFrame;
}

// 0.5 scales to 16383.5 and becomes 16383; 1.0 gives 32767 and -1.0 gives -32767, so -32768 takes
// an input below -1. Decoding divides by 32768 but this scales by 32767, so a 16-bit file is not
// reproduced exactly: a stored 100 comes back as 99.
int16_t toTapeSample(float value) {
    // A NaN in a float file would make the conversion undefined; it becomes silence instead.
    if (std::isnan(value)) return 0;
    double scaled = static_cast<double>(value) * 32767.0;
    // Clamping comes before the cast, since converting a double outside the int16_t range is
    // undefined; infinities are caught here as well.
    if (scaled > 32767.0) scaled = 32767.0;
    if (scaled < -32768.0) scaled = -32768.0;
    return static_cast<int16_t>(scaled);
}

bool toTapeSamples(const WavAudio& audio, std::vector<int16_t>& samples) {
    if (audio.channels.empty() || audio.channels[0].size() < kMinTapeFrames) return false;
    const std::vector<float>& first = audio.channels[0];
    // Converted into a separate vector and moved at the end, so a failed allocation leaves
    // `samples` as it was.
    std::vector<int16_t> converted(first.size());
    for (size_t i = 0; i < first.size(); ++i) converted[i] = toTapeSample(first[i]);
    samples = std::move(converted);
    return true;
}

// The file image, the floats of all channels and the converted tape exist together for a moment,
// so peak memory is several times the tape's own size.
bool loadTape(const std::string& path, std::vector<int16_t>& samples) {
    // A file too large for memory is rejected like any unreadable one.
    try {
        std::vector<uint8_t> bytes;
        if (!readBinaryFile(path, bytes)) return false;
        WavAudio audio;
        if (!parseWav(bytes, audio)) return false;
        return toTapeSamples(audio, samples);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// When reading fails, `audio` is not reset, because decodeWav has not run yet.
WavStatus inspectTape(const std::string& path, WavAudio& audio) {
    try {
        std::vector<uint8_t> bytes;
        switch (readBoundedFile(path, kMaxTapeFileBytes, bytes).status) {
            case FileReadStatus::Ok: break;
            case FileReadStatus::NotRegular: return WavStatus::NotRegularFile;
            case FileReadStatus::TooLarge: return WavStatus::FileTooLarge;
            case FileReadStatus::CannotOpen:
            case FileReadStatus::ReadError: return WavStatus::Unreadable;
        }
        const WavStatus status = decodeWav(bytes, audio);
        if (status != WavStatus::Ok) return status;
        // The decoded audio stays available with TooShort, unlike in loadTape, which only answers
        // false.
        if (audio.channels.empty() || audio.channels[0].size() < kMinTapeFrames) return WavStatus::TooShort;
        return WavStatus::Ok;
    } catch (const std::bad_alloc&) {
        return WavStatus::Unreadable;
    }
}

}  // namespace spoolcraft
