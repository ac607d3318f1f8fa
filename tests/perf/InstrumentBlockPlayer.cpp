// The block script through the built instrument, loaded as a host loads it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/perf/BenchScenario.h"
#include "tests/perf/BlockPlayer.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test::perf {

namespace {

// Each move goes this far from the full-load value, towards the middle, so that no value
// sticks at an end of its range; switches and most choices keep their state.
constexpr float kMoveStep = 0.01f;

class InstrumentPlayer : public BlockPlayer {
public:
    explicit InstrumentPlayer(const std::string& pluginPath) : host_(pluginPath) {}

    bool open(std::string& error) {
        if (!host_.ok()) {
            error = host_.error();
            return false;
        }
        host_.setRecording(false);
        host_.setSampleRate(kBenchRateHz);
        host_.setBlockSize(kBenchBlockFrames);
        configureScenario(host_, Scenario::Full);
        host_.resume();
        host_.reserveFrames(kBenchBlockFrames);
        for (int i = 0; i < host_.numParams(); ++i) base_.push_back(host_.getParameter(i));
        state_ = host_.getChunk();
        return true;
    }

    void prepareBlock(const ScriptBlock& block) override {
        if (block.moveParameters) {
            const float step = kMoveStep * static_cast<float>(1 + block.blockInPhase % 2);
            for (int i = 0; i < host_.numParams(); ++i) {
                const float base = base_[static_cast<size_t>(i)];
                host_.setParameter(i, base < 0.5f ? base + step : base - step);
            }
        }
        if (block.loadState) host_.setChunk(state_);
        if (block.events.empty()) return;
        events_.clear();
        for (const test::MidiMessage& message : block.events) events_.add(message);
        host_.sendEvents(events_);
    }

    void renderBlock(const ScriptBlock&) override { host_.processStereo(kBenchBlockFrames); }

    double lastPeak(bool& finite, uint64_t& checksum) const override {
        return inspectChannels({host_.left(), host_.right()}, finite, checksum);
    }

private:
    test::PluginHost host_;
    test::EventList events_;
    std::vector<float> base_;
    std::vector<uint8_t> state_;
};

}  // namespace

std::unique_ptr<BlockPlayer> makeInstrumentPlayer(const std::string& pluginPath, std::string& error) {
    auto player = std::make_unique<InstrumentPlayer>(pluginPath);
    if (!player->open(error)) return nullptr;
    return player;
}

}  // namespace spoolcraft::test::perf
