// What every fuzz target shares: the plug-in made through VSTPluginMain as a host makes it,
// a host callback that answers the few calls the plug-in makes, blocks rendered into buffers
// of the host's own and checked sample by sample, and a small content folder of real files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/VstAbi.h"

extern "C" vst::AEffect* VSTPluginMain(vst::HostCallback hostCallback);

namespace spoolcraft::test::fuzz {

// Far above what the voices can add up to (every voice at full scale, a click each), far
// below what a filter or a delay line that blew up would give: the bound of a block of the
// voices alone.
constexpr float kVoiceSumBound = 128.0f;

// Reads a fuzz input front to back; past its end every read gives zeros. The seed writer
// (FuzzSeeds.cpp) writes inputs in the same order.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    size_t remaining() const { return size_ - position_; }
    uint8_t u8() { return empty() ? 0 : data_[position_++]; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    float f32() {
        const uint32_t bits = u32();
        float value;
        __builtin_memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Up to count bytes (fewer at the end of the input).
    std::vector<uint8_t> bytes(size_t count) {
        const size_t taken = count < remaining() ? count : remaining();
        std::vector<uint8_t> out(data_ + position_, data_ + position_ + taken);
        position_ += taken;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// Prints the finding and aborts, which libFuzzer reports with the input that caused it.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

class FuzzHost {
public:
    FuzzHost();   // VSTPluginMain, then effOpen; fails when no plug-in comes back
    ~FuzzHost();  // effClose
    FuzzHost(const FuzzHost&) = delete;
    FuzzHost& operator=(const FuzzHost&) = delete;

    vst::AEffect* effect() const { return effect_; }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    // Answered to audioMasterGetTime; null answers "no transport".
    void setTimeInfo(const vst::VstTimeInfo* info) { timeInfo_ = info; }

    enum class Outputs : uint8_t { Stereo, SameBuffer, LeftOnly };
    // One processReplacing call of the given frames (the buffers grow to fit) on outputs
    // pre-filled with garbage, then every sample checked: finite always, and within +-1 in
    // stereo. A mono block carries the voices without the chain's limiter, so there the
    // bound is the sum of every voice at full scale.
    void process(int32_t frames, Outputs outputs);

    // The state as effGetChunk gives it, copied.
    std::vector<uint8_t> chunk();

    // Every parameter's normalised value is finite and in 0..1.
    void checkParameters();

private:
    static intptr_t callback(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    vst::AEffect* effect_ = nullptr;
    const vst::VstTimeInfo* timeInfo_ = nullptr;
    std::vector<float> left_;
    std::vector<float> right_;
};

// One instance for many inputs of a target whose inputs reach the plug-in through the
// control interface alone (values, programs, chunks, vendor requests; no block, no
// resume). Before each input it is put back, through the host interface, to what a new
// instance is: the new instance's program, then the new instance's plain values in one bulk
// set (which, unlike a program or a chunk, no lock group holds back). Then it is checked:
// effGetChunk byte for byte and effGetProgram as the new instance gave them. An instance that
// fails the check is replaced by a new one, so no input sees what an earlier one left. What
// the check cannot see (the reset the next block would take, the descriptor text) is never
// read by these targets, which play no block.
class ReusedHost {
public:
    // The instance for the next input, in the state of a new one.
    FuzzHost& fresh();
    // Instances made so far; 1 while every restore passed its check.
    int instancesMade() const { return instancesMade_; }

private:
    void makeNew();

    std::unique_ptr<FuzzHost> host_;
    bool used_ = false;
    int instancesMade_ = 0;
    intptr_t newProgram_ = 0;
    std::vector<uint8_t> newChunk_;
    std::vector<uint8_t> newValuesRecord_;  // the bulk set's record: the count, then the plain values
};

// A plug-in folder in a fresh temporary folder, named by MPC_PLUGIN_FOLDER for the rest of
// the process, with SPOOLCRAFT_SYNC_LOAD set so the tapes are in when the first resume returns
// and no loader thread runs. The plug-in fixes its content folder at first use: call this
// before the first instance is made. Returns the content folder ("<plug-in folder>/Content").
std::string useTemporaryPluginFolder();

// Writes a small set of real tapes: a few looped keys per model and all eight clicks, short
// enough that every iteration can load them anew.
void writeSmallTapes(const std::string& contentFolder);

// A 16-bit mono WAV image of the given samples.
std::vector<uint8_t> wavImage(const std::vector<int16_t>& samples);

// Writes the bytes to the file, creating its folders.
void writeFileBytes(const std::string& path, const uint8_t* data, size_t size);

}  // namespace spoolcraft::test::fuzz
