// Key clicks: one of the model's eight click tapes, picked at random, on the first free
// player; with all eight busy a random one is cut off.
#include "voices/VoiceEngine.h"

namespace spoolcraft {

namespace {
constexpr size_t kMinClickSamples = 8;
}

void VoiceEngine::triggerClick(const TapeSet& set, float gain, dsp::RandomGenerator& random) {
    const uint32_t clickIndex = (random.step() >> 8) & 7u;
    const TapeSlot& click = set.clickSlot(static_cast<int>(clickIndex) + 1);
    if (click.samples.size() < kMinClickSamples) return;

    ClickPlayer* player = nullptr;
    for (ClickPlayer& candidate : clickPlayers) {
        if (candidate.tape == nullptr) {
            player = &candidate;
            break;
        }
    }
    if (player == nullptr) player = &clickPlayers[(random.step() >> 8) & 7u];
    player->tape = &click;
    player->index = 0;
    player->gain = gain;
}

}  // namespace spoolcraft
