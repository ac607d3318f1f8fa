/*
 * Drives one plug-in instance the way a host does and aborts the process at the first result that
 * breaks a rule. Calls go in through the effect's function pointers, and the plug-in's own calls
 * come back through a static callback that finds its host in the effect's user field. ReusedHost
 * records program, values and chunk right after an instance is made, then writes them back and
 * compares before each later input. The tape writers build WAV images in memory and put them on
 * disk beside a manifest, which has to happen before an instance can load them.
 */
#include "tests/fuzz/FuzzHost.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "framework/Dispatcher.h"

namespace spoolcraft::test::fuzz {

namespace {

// Finite but outside both bounds (1 and 128), so a sample the plug-in leaves unwritten fails the
// check in process().
constexpr float kGarbage = 12345.0f;

void appendLe16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low byte first whatever the machine's own order: 44100 (0xAC44) becomes 44 AC 00 00.
void appendLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

void fail(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("fuzz finding: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    std::abort();
}

FuzzHost::FuzzHost() {
    effect_ = VSTPluginMain(&FuzzHost::callback);
    if (!effect_ || effect_->magic != vst::kEffectMagic) fail("VSTPluginMain gave no plug-in");
    // Set before effOpen, so a time request made while opening already finds this host; until then
    // the callback has no host to read from.
    effect_->user = this;
    dispatch(vst::effOpen);
}

FuzzHost::~FuzzHost() {
    if (effect_) effect_->dispatcher(effect_, vst::effClose, 0, 0, nullptr, 0.0f);
}

intptr_t FuzzHost::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

intptr_t FuzzHost::callback(vst::AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
        case vst::audioMasterVersion: return vst::kVstVersion;
        case vst::audioMasterGetTime: {
            const auto* host = effect ? static_cast<const FuzzHost*>(effect->user) : nullptr;
            return host ? reinterpret_cast<intptr_t>(host->timeInfo_) : 0;
        }
        default: return 0;
    }
}

// A negative count touches no buffer and checks no sample, yet reaches the plug-in unchanged, so
// its own handling of it is exercised.
void FuzzHost::process(int32_t frames, Outputs outputs) {
    const auto size = static_cast<size_t>(frames > 0 ? frames : 0);
    // Both buffers grow together, so the size of one stands for both; they never shrink, and only
    // the first size samples are refilled and checked.
    if (left_.size() < size) {
        left_.resize(size);
        right_.resize(size);
    }
    std::fill(left_.begin(), left_.begin() + static_cast<std::ptrdiff_t>(size), kGarbage);
    std::fill(right_.begin(), right_.begin() + static_cast<std::ptrdiff_t>(size), kGarbage);
    float* channels[2] = {left_.data(), right_.data()};
    if (outputs == Outputs::SameBuffer) channels[1] = left_.data();
    if (outputs == Outputs::LeftOnly) channels[1] = nullptr;
    effect_->processReplacing(effect_, nullptr, channels, frames);

    const bool stereo = outputs == Outputs::Stereo;
    const float bound = stereo ? 1.0f : kVoiceSumBound;
    // Outside stereo the second channel is null or the left buffer again, so only channel 0 is
    // read.
    for (size_t c = 0; c < (stereo ? 2u : 1u); ++c) {
        for (size_t f = 0; f < size; ++f) {
            const float sample = channels[c][f];
            // The finite test is needed besides the bound: a NaN compares false with everything
            // and would pass the second test alone.
            if (!std::isfinite(sample) || std::fabs(sample) > bound)
                fail("output %zu frame %zu of %d is %g (bound %g)", c, f, frames, static_cast<double>(sample),
                     static_cast<double>(bound));
        }
    }
}

std::vector<uint8_t> FuzzHost::chunk() {
    void* data = nullptr;
    const intptr_t size = dispatch(vst::effGetChunk, 0, 0, &data);
    if (size <= 0 || !data) fail("effGetChunk gave %ld bytes at %p", static_cast<long>(size), data);
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

void FuzzHost::checkParameters() {
    for (int32_t i = 0; i < effect_->numParams; ++i) {
        const float value = effect_->getParameter(effect_, i);
        // Written as a negated range so that NaN, which fails both comparisons, is reported too.
        if (!(value >= 0.0f && value <= 1.0f)) fail("parameter %d reads %g", i, static_cast<double>(value));
    }
}

void ReusedHost::makeNew() {
    host_.reset();  // the old instance closes before the new one opens
    host_ = std::make_unique<FuzzHost>();
    ++instancesMade_;
    const int32_t count = host_->effect()->numParams;
    // Four bytes of count, then four per parameter: 3 parameters make 16 bytes. The bulk get below
    // fills in the values from byte 4, which leaves the record ready to be sent back as a bulk
    // set.
    newValuesRecord_.assign(4 + 4 * static_cast<size_t>(count), 0);
    std::memcpy(newValuesRecord_.data(), &count, 4);
    if (host_->dispatch(vst::effVendorSpecific, mpc::kDescriptorRequest, mpc::kGetPlainValues,
                        newValuesRecord_.data() + 4) != count)
        fail("a new instance's bulk get answered a different count");
    newProgram_ = host_->dispatch(vst::effGetProgram);
    newChunk_ = host_->chunk();
    used_ = false;
}

// The reference holds until the next call, which may destroy the instance and make another.
FuzzHost& ReusedHost::fresh() {
    if (!host_) {
        makeNew();
    } else if (used_) {
        // The program number is all a program change puts back that the bulk set does not.
        if (host_->dispatch(vst::effGetProgram) != newProgram_) host_->dispatch(vst::effSetProgram, 0, newProgram_);
        std::vector<uint8_t> record = newValuesRecord_;  // the plug-in may not write it, but it could
        const intptr_t count =
            host_->dispatch(vst::effVendorSpecific, mpc::kDescriptorRequest, mpc::kSetPlainValues, record.data());
        // The chunk comparison comes last because it serialises and copies the whole state; a
        // wrong count or program skips it.
        if (count != host_->effect()->numParams || host_->dispatch(vst::effGetProgram) != newProgram_ ||
            host_->chunk() != newChunk_) {
            std::fputs("fuzz host: the reused instance did not return to a new one's state; replaced\n", stderr);
            makeNew();
        }
    }
    used_ = true;
    return *host_;
}

std::string useTemporaryPluginFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/spoolcraft-fuzz-XXXXXX";
    // mkdtemp overwrites the six X's in place, so from here on pattern is the real folder's path.
    if (!mkdtemp(pattern.data())) fail("no temporary folder");
    const std::string content = pattern + "/Content";
    std::filesystem::create_directories(content);
    setenv("MPC_PLUGIN_FOLDER", pattern.c_str(), 1);
    setenv("SPOOLCRAFT_SYNC_LOAD", "1", 1);
    return content;
}

std::vector<uint8_t> wavImage(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36. With 1500 samples dataBytes is 3000, this field 3036 and the image
    // 3044 bytes.
    appendLe32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    appendLe32(out, 16);
    appendLe16(out, 1);  // PCM
    appendLe16(out, 1);  // mono
    appendLe32(out, 44100);
    appendLe32(out, 44100 * 2);
    appendLe16(out, 2);
    appendLe16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    appendLe32(out, dataBytes);
    for (const int16_t s : samples) appendLe16(out, static_cast<uint16_t>(s));
    return out;
}

void writeFileBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) fail("cannot write %s", path.c_str());
}

void writeSmallTapes(const std::string& contentFolder) {
    static const char* const kModels[] = {"choir", "cello", "flute", "violins"};
    static const int kKeys[] = {43, 60, 77};
    constexpr int kSamples = 1500;
    std::string manifest;
    for (const char* model : kModels) {
        manifest += std::string("tape ") + model + "\n";
        for (const int key : kKeys) {
            manifest += "note " + std::to_string(key) + " 1400 1200 100 1.0\n";
            std::vector<int16_t> samples(kSamples);
            // A loud saw, a different period per key: full-scale tapes test the bounds.
            const int period = 20 + key;
            // Rises from -32767 and stops one step short of the top: key 43 has period 63, so its
            // last step is -32767 + 65534 * 62 / 63 = 31726. Multiplying before dividing keeps the
            // steps even, and the product fits an int at the longest period, 97.
            for (int i = 0; i < kSamples; ++i)
                samples[static_cast<size_t>(i)] = static_cast<int16_t>(-32767 + (65534 * (i % period)) / period);
            const std::vector<uint8_t> image = wavImage(samples);
            writeFileBytes(contentFolder + "/Tapes/" + model + "/" + std::to_string(key) + ".wav", image.data(),
                           image.size());
        }
        for (int click = 1; click <= 8; ++click) {
            // A constant level, from 80 samples for click 1 to 192 for click 8, so each click
            // differs in length. Clicks get no line in the manifest.
            const std::vector<uint8_t> image = wavImage(std::vector<int16_t>(64 + 16 * click, 20000));
            writeFileBytes(contentFolder + "/Tapes/" + model + "/click" + std::to_string(click) + ".wav", image.data(),
                           image.size());
        }
    }
    writeFileBytes(contentFolder + "/tapes.txt", reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size());
}

}  // namespace spoolcraft::test::fuzz
