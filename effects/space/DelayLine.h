// A delay line of floats whose capacity is a power of two, so positions wrap with a mask.
// Memory is taken only by allocate (called from prepare, never while audio runs); the line
// owns it and cannot be copied.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace spoolcraft {

class DelayLine {
public:
    // The longest line: 21 s at 768 kHz. It keeps every length and position exact in a float
    // and far from the end of int, whatever rate a stage is prepared at.
    static constexpr int kMaxCapacity = 1 << 24;

    DelayLine() = default;
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // Room for at least minCapacity samples (at least 16), zeroed. Keeps the existing memory
    // when the capacity stays the same. Returns false, leaving the line empty, when the
    // memory cannot be had or more than kMaxCapacity is asked for: prepare may run on the
    // audio thread, where nothing may throw.
    bool allocate(int minCapacity) {
        if (minCapacity > kMaxCapacity) {
            samples_.reset();
            capacity_ = 0;
            mask_ = 0;
            writePosition_ = 0;
            return false;
        }
        uint32_t capacity = 16;
        while (capacity < static_cast<uint32_t>(std::max(minCapacity, 0))) {
            capacity *= 2;
        }
        if (capacity != capacity_) {
            samples_.reset();
            capacity_ = 0;
            mask_ = 0;
            samples_.reset(new (std::nothrow) float[capacity]());
            if (!samples_) {
                return false;
            }
            capacity_ = capacity;
            mask_ = capacity - 1;
            // New memory comes zeroed: only the positions start again.
            writePosition_ = 0;
            stale_ = false;
            return true;
        }
        clear();
        return true;
    }

    // Zeroes the whole line at once.
    void clear() {
        if (samples_) {
            std::fill(samples_.get(), samples_.get() + capacity_, 0.0f);
        }
        writePosition_ = 0;
        stale_ = false;
    }

    // The line reads as silence from here on, as after clear, but its old samples are zeroed
    // only where the reads of later blocks reach them (prepareReads), a block's worth at a
    // time, so no block pays for zeroing the whole line.
    void clearLazily() {
        writePosition_ = 0;
        stale_ = samples_ != nullptr;
        freshSamples_ = 0;
        zeroedBegin_ = capacity_;
        zeroedEnd_ = capacity_;
    }

    // The write position back to 0 and nothing zeroed: for a caller that counts what it has
    // written since and reads nothing older (the reverb network, ReverbNetworkLines::written).
    void rewind() {
        writePosition_ = 0;
        stale_ = false;
    }

    // Before a block of `frames` writes whose reads lie between `nearestDelay` and
    // `farthestDelay` samples behind each frame's write position (each read also takes the
    // sample before, as read does): zeroes the old samples those reads would meet, and counts
    // the block's writes. Does nothing once every old sample is overwritten.
    void prepareReads(int frames, float nearestDelay, float farthestDelay) {
        if (!stale_ || frames <= 0) return;
        // Since the clear the line was written from position 0 up to the write position, which
        // has not wrapped yet: a read reaching back beyond position 0 lands at the line's end,
        // among the old samples, which the first lap has not overwritten yet.
        const int64_t w = writePosition_;
        const int64_t farthest = static_cast<int64_t>(farthestDelay) + 1;
        const int64_t nearest = static_cast<int64_t>(nearestDelay);
        if (farthest > w) {
            const int64_t cap = capacity_;
            const int64_t begin = std::max(cap + w - farthest, w);
            const int64_t end = std::min(cap + w + frames - nearest, cap);
            if (begin < end) zeroOld(static_cast<uint32_t>(begin), static_cast<uint32_t>(end), writePosition_);
        }
        freshSamples_ += static_cast<uint32_t>(std::min<int64_t>(frames, capacity_));
        stale_ = freshSamples_ < capacity_;
    }

    uint32_t capacity() const { return capacity_; }
    bool allocated() const { return samples_ != nullptr; }

    void write(float value) {
        samples_[writePosition_] = value;
        writePosition_ = (writePosition_ + 1) & mask_;
    }

    // The value delaySamples behind the write position, interpolated linearly between the
    // two neighbouring samples; a distance of 1 is the newest sample written.
    float read(float delaySamples) const {
        return readInterpolated(samples_.get(), mask_, writePosition_, delaySamples);
    }

    // Direct access for loops that keep several lines' positions in registers.
    float* data() { return samples_.get(); }
    const float* data() const { return samples_.get(); }
    uint32_t mask() const { return mask_; }
    uint32_t writePosition() const { return writePosition_; }
    void setWritePosition(uint32_t position) { writePosition_ = position & mask_; }

    static float readInterpolated(const float* samples, uint32_t mask, uint32_t writePosition, float delaySamples) {
        const float whole = static_cast<float>(static_cast<int32_t>(delaySamples));
        const uint32_t i = (writePosition - static_cast<uint32_t>(whole)) & mask;
        const uint32_t j = (i - 1) & mask;
        const float a = samples[i];
        return a + (samples[j] - a) * (delaySamples - whole);
    }

private:
    // Zeroes [begin, end) of the old samples (begin at or beyond the write position w),
    // keeping what is zeroed one span: a gap between the two is zeroed too, but never a
    // sample before w, which holds a fresh write.
    void zeroOld(uint32_t begin, uint32_t end, uint32_t w) {
        float* data = samples_.get();
        if (zeroedBegin_ == zeroedEnd_) {
            std::fill(data + begin, data + end, 0.0f);
            zeroedBegin_ = begin;
            zeroedEnd_ = end;
            return;
        }
        if (begin < zeroedBegin_) {
            std::fill(data + begin, data + zeroedBegin_, 0.0f);
            zeroedBegin_ = begin;
        }
        if (end > zeroedEnd_) {
            std::fill(data + std::max(zeroedEnd_, w), data + end, 0.0f);
            zeroedEnd_ = end;
        }
    }

    std::unique_ptr<float[]> samples_;
    uint32_t capacity_ = 0;
    uint32_t mask_ = 0;
    uint32_t writePosition_ = 0;
    // After clearLazily: old samples remain beyond the write position; the samples written
    // since, and the span of old ones already zeroed.
    bool stale_ = false;
    uint32_t freshSamples_ = 0;
    uint32_t zeroedBegin_ = 0;
    uint32_t zeroedEnd_ = 0;
};

}  // namespace spoolcraft
