// The reverb of SpaceEngine: a pre-delay, four series all-pass diffusers and an eight-line
// feedback delay network with a Hadamard feedback matrix, slowly modulated line lengths,
// one-pole damping and saturating line inputs. Its output is wet only at a wet level of 1.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "dsp/SimdPath.h"
#include "effects/DelayLine.h"
#include "effects/SpaceSettings.h"

namespace spoolcraft {

// A Schroeder all-pass on a buffer of exactly its length; the position wraps by comparison.
class AllpassDiffuser {
public:
    AllpassDiffuser() = default;
    AllpassDiffuser(const AllpassDiffuser&) = delete;
    AllpassDiffuser& operator=(const AllpassDiffuser&) = delete;

    // False, leaving the diffuser empty, when the memory cannot be had.
    bool allocate(int length);
    void clear();
    int length() const { return length_; }
    // The largest magnitude in the buffer.
    float peak() const;

    float process(float u, float coefficient) {
        const float v = buffer_[position_] - coefficient * u;
        buffer_[position_] = u + coefficient * v;
        position_ = position_ + 1 == length_ ? 0 : position_ + 1;
        return v;
    }

private:
    std::unique_ptr<float[]> buffer_;
    int length_ = 0;
    int position_ = 0;
};

class ReverbSection {
public:
    static constexpr int kLineCount = 8;
    static constexpr int kDiffuserCount = 4;
    static constexpr float kMaxPreDelaySeconds = 0.26f;

    // False when a line could not be allocated; the section must then not process. The
    // path picks the network's loop: the plain one is the reference the others match.
    bool prepare(float sampleRate, dsp::SimdPath path = dsp::detectSimdPath());
    // Empties everything, the diffusers included, and restarts the modulation.
    void reset();
    // A clean start: empty network lines, damping and pre-delay; the wet level jumps to its
    // setting. The diffusers keep their contents (only reset clears them).
    void start(const SpaceSettings& settings);
    void process(float* left, float* right, int numFrames, const SpaceSettings& settings);
    // After a block of silent input of numFrames: once everything written to the pre-delay
    // and the lines for the longest of their lengths is below the rest magnitude (and the
    // diffusers and damping too), the whole network is zeroed and its modulation restarts.
    // True when it is zero. While it stays zero the modulation is held at its start, so a
    // skipped block and a rendered one leave the same state.
    bool settle(int numFrames);
    // Any block that is not silent: the quiet run starts again.
    void wake() {
        quietFrames_ = 0;
        resting_ = false;
    }
    // Settled, and the wet level no longer glides under these settings.
    bool atRest(const SpaceSettings& settings) const;

    int lineMaxDelay(int line) const { return lineMaxDelay_[line]; }
    int diffuserLength(int index) const { return diffusers_[index].length(); }
    uint32_t lineCapacity(int line) const { return lines_[line].capacity(); }
    uint32_t preDelayCapacity() const { return preDelay_.capacity(); }
    // Nominal line lengths in samples for a size setting, before modulation.
    float nominalLineLength(int line, float size) const;

private:
    void clearNetwork();

    // Frames computed ahead of the network in one stretch.
    static constexpr int kStretchFrames = 128;

    float sampleRate_ = 44100.0f;
    dsp::SimdPath simdPath_ = dsp::SimdPath::Plain;
    DelayLine preDelay_;
    int preDelayMax_ = 0;
    AllpassDiffuser diffusers_[kDiffuserCount];
    DelayLine lines_[kLineCount];
    int lineMaxDelay_[kLineCount] = {};
    float damping_[kLineCount] = {};
    float phase_ = 0.0f;
    float wet_ = 0.0f;
    bool networkDirty_ = false;
    bool diffusersDirty_ = false;
    uint32_t quietFrames_ = 0;
    bool resting_ = false;
};

}  // namespace spoolcraft
