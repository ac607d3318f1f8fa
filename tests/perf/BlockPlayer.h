// Who plays the block script: the built instrument through its plug-in entry, or the SF2
// player it is compared with. prepareBlock does the host's part before a block (parameter
// moves, a state load, queuing the block's events); renderBlock is the block itself, the
// part whose cost is counted.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

#include "tests/perf/BlockScript.h"

namespace spoolcraft::test::perf {

class BlockPlayer {
public:
    virtual ~BlockPlayer() = default;
    virtual void prepareBlock(const ScriptBlock& block) = 0;
    virtual void renderBlock(const ScriptBlock& block) = 0;
    // The largest magnitude of the last block and whether every sample was finite; its
    // samples' bits go into `checksum`.
    virtual double lastPeak(bool& finite, uint64_t& checksum) const = 0;
};

constexpr uint64_t kChecksumStart = 14695981039346656037ull;  // FNV-1a

// Peak, finiteness and checksum of one block's channels.
inline double inspectChannels(std::initializer_list<std::span<const float>> channels, bool& finite,
                              uint64_t& checksum) {
    double peak = 0.0;
    finite = true;
    for (std::span<const float> channel : channels)
        for (float x : channel) {
            finite = finite && std::isfinite(x);
            peak = std::max(peak, std::fabs(static_cast<double>(x)));
            uint32_t bits = 0;
            std::memcpy(&bits, &x, sizeof bits);
            checksum = (checksum ^ bits) * 1099511628211ull;
        }
    return peak;
}

// The instrument at `pluginPath`, its content in `folder` (or MPC_PLUGIN_FOLDER's), set up
// as the full-load scenario. Null with `error` set when it cannot be loaded.
std::unique_ptr<BlockPlayer> makeInstrumentPlayer(const std::string& pluginPath, std::string& error);

// The SF2 player with the SoundFont at `soundFontPath`, its reverb and chorus on; null with
// `error` set when it cannot be had (not built in, or the file does not load).
std::unique_ptr<BlockPlayer> makeSoundFontPlayer(const std::string& soundFontPath, std::string& error);

}  // namespace spoolcraft::test::perf
