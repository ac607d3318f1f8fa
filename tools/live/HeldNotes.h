// Which keys are down, from the MIDI stream: a bit per channel and key, so the count is
// exact whatever order notes come and go in. Audio thread only.
#pragma once

#include <bit>
#include <cstdint>

namespace spoolcraft::tools {

class HeldNotes {
public:
    void apply(const uint8_t bytes[3]) {
        const unsigned kind = bytes[0] & 0xF0u;
        const unsigned channel = bytes[0] & 0x0Fu;
        const unsigned key = bytes[1] & 0x7Fu;
        if (kind == 0x90 && bytes[2] > 0) {
            set(channel, key, true);
        } else if (kind == 0x80 || kind == 0x90) {
            set(channel, key, false);
        } else if (kind == 0xB0 && (bytes[1] == kAllSoundOff || bytes[1] == kAllNotesOff)) {
            for (uint64_t& word : keys_[channel]) word = 0;
        }
    }
    uint32_t count() const {
        uint32_t total = 0;
        for (const auto& channel : keys_) {
            for (uint64_t word : channel) total += static_cast<uint32_t>(std::popcount(word));
        }
        return total;
    }

private:
    static constexpr uint8_t kAllSoundOff = 120;
    static constexpr uint8_t kAllNotesOff = 123;
    void set(unsigned channel, unsigned key, bool down) {
        const uint64_t bit = uint64_t{1} << (key % 64);
        uint64_t& word = keys_[channel][key / 64];
        word = down ? (word | bit) : (word & ~bit);
    }
    uint64_t keys_[16][2] = {};
};

}  // namespace spoolcraft::tools
