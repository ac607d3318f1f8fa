// MPE settings served from four bound parameters, and the two lock groups that keep
// parameters unchanged across program changes and state loads.
#include <algorithm>
#include <cstring>

#include "framework/Plugin.h"

namespace mpc {

namespace {

constexpr intptr_t kMpeRead = 1;
constexpr intptr_t kMpeWrite = 2;
constexpr int32_t kMinRecordSize = 64;
constexpr int kMaxMemberChannels = 15;
constexpr int kMaxBendRange = 96;

// The host's record: 32-bit little-endian integers, 64 bytes at least.
enum MpeField : size_t {
    kSize = 0,
    kFilled = 4,
    kEnabled = 8,
    kUpperZone = 12,
    kFirstMemberChannel = 16,
    kLastMemberChannel = 20,
    kPitchBendRange = 24,
    kReserved = 28,
};

// Uses memcpy instead of a cast int32_t pointer, so the record may sit at any alignment; the bytes
// are taken in the machine's own order.
int32_t readField(const uint8_t* record, size_t offset) {
    int32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

void writeField(uint8_t* record, size_t offset, int32_t value) { std::memcpy(record + offset, &value, sizeof value); }

}  // namespace

// Bit 1 stands for group A and bit 2 for group B, matching lockMask, so isLocked can test a
// parameter with a single AND. Both switches on give 3.
uint8_t Plugin::lockBits() const {
    if (!mpeBound()) return 0;
    uint8_t bits = 0;
    if (getParameterValue(lockParamA) >= 0.5f) bits |= 1;
    if (getParameterValue(lockParamB) >= 0.5f) bits |= 2;
    return bits;
}

// A parameter whose index lies beyond the end of lockMask counts as unlocked, so the mask may be
// shorter than the parameter table.
bool Plugin::isLocked(int index, uint8_t bits) const {
    return bits != 0 && index >= 0 && static_cast<size_t>(index) < lockMask.size() &&
           (lockMask[static_cast<size_t>(index)] & bits) != 0;
}

// [control]
intptr_t Plugin::handleMpeRequest(intptr_t subCommand, void* ptr) {
    if (!ptr || !mpeBound()) return 0;
    auto* record = static_cast<uint8_t*>(ptr);
    // The caller states the record's size in its first field. A shorter one is refused before
    // anything is written, as both branches touch fields up to byte 27 and the read clears up to
    // byte 63.
    if (readField(record, kSize) < kMinRecordSize) return 0;

    if (subCommand == kMpeRead) {
        const bool enabled = getParameterValue(mpeEnableParam) >= 0.5f;
        const bool upper = getParameterInt(mpeZoneParam) == 1;
        const int channels = std::clamp(getParameterInt(mpeChannelsParam), 1, kMaxMemberChannels);
        writeField(record, kFilled, 1);
        writeField(record, kEnabled, enabled ? 1 : 0);
        writeField(record, kUpperZone, upper ? 1 : 0);
        // The upper zone's members end at 14 and grow downwards, the lower zone's start at 1 and
        // grow upwards. Five channels give 10 to 14 or 1 to 5; the write branch inverts this, 15 -
        // 10 = 5.
        writeField(record, kFirstMemberChannel, upper ? kMaxMemberChannels - channels : 1);
        writeField(record, kLastMemberChannel, upper ? 14 : channels);
        writeField(record, kPitchBendRange, getParameterInt(mpeBendRangeParam));
        std::memset(record + kReserved, 0, kMinRecordSize - kReserved);
        return 1;
    }
    if (subCommand == kMpeWrite) {
        const bool enabled = readField(record, kEnabled) != 0;
        const bool upper = readField(record, kUpperZone) == 1;
        // Widened before subtracting so that no host value can overflow.
        const int64_t wanted = upper ? kMaxMemberChannels - static_cast<int64_t>(readField(record, kFirstMemberChannel))
                                     : static_cast<int64_t>(readField(record, kLastMemberChannel));
        // A first channel of 20 in the upper zone gives -5 and ends as 1 channel.
        const auto channels = static_cast<float>(std::clamp<int64_t>(wanted, 1, kMaxMemberChannels));
        const auto bend = static_cast<float>(std::clamp(readField(record, kPitchBendRange), 0, kMaxBendRange));
        setParameterPlainNotify(mpeEnableParam, enabled ? 1.0f : 0.0f);
        setParameterPlainNotify(mpeZoneParam, upper ? 1.0f : 0.0f);
        setParameterPlainNotify(mpeChannelsParam, channels);
        setParameterPlainNotify(mpeBendRangeParam, bend);
        // Lock group A follows the MPE switch.
        setParameterPlainNotify(lockParamA, enabled ? 1.0f : 0.0f);
        return 1;
    }
    return 0;
}

}  // namespace mpc
