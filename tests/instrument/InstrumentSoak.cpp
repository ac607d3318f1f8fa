// A long soak of the shipped plug-in, run like a benchmark: minutes of audio at 48 kHz of
// random playing (notes, controllers, bend, pressure, the pedal, program changes by MIDI and
// by the host) over all 36 programs, with parameters automated between blocks, stereo and
// mono blocks, and the block size changing (some blocks longer than announced). Checked
// throughout: every sample finite, every stereo sample within +-1 (a mono block carries the
// voice mix without the chain's limiter, so there the bound is every voice at full scale),
// nothing allocated or locked on the audio path, and every so often, after all notes off
// with the pedal up, no voice sounding once the release time has passed.
//
//   instrument_soak [--seconds N] [--seed N]     (default: 600 seconds of audio, seed 1)
//
// Prints what it played and the real-time factor; exits 1 on the first failed check.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "instrument/ParameterIndex.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ContentFolder.h"
#include "tests/support/InstrumentTapes.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

constexpr float kRateHz = 48000.0f;
constexpr int kMaxBlock = 4096;
constexpr int kBlockSizes[] = {1, 7, 32, 64, 100, 128, 256, 333, 512, 1024, 2048, kMaxBlock};
constexpr int kAnnouncedSizes[] = {64, 128, 256, 512, 1024};
// Between checks of the release: about this much audio of free playing.
constexpr double kPhraseSeconds = 20.0;
// Every voice (40 at most) at full scale with a click each: the mono bound.
constexpr float kMonoBound = 80.0f;

struct Totals {
    long long frames = 0;
    long long blocks = 0;
    long long monoBlocks = 0;
    long long events = 0;
    long long automations = 0;
    long long programChanges = 0;
    long long releaseChecks = 0;
    size_t allocations = 0;
    float stereoPeak = 0.0f;
    float monoPeak = 0.0f;
};

[[noreturn]] void failSoak(const Totals& totals, const char* what) {
    std::fprintf(stderr, "instrument_soak: %s (after %.1f s of audio, block %lld)\n", what,
                 static_cast<double>(totals.frames) / kRateHz, totals.blocks);
    std::exit(1);
}

class Soak {
public:
    Soak(PluginHost& host, uint32_t seed) : host_(host), random_(seed) {}

    // Free playing for about kPhraseSeconds, then everything released and checked.
    void phrase() {
        const auto end = totals.frames + static_cast<long long>(kPhraseSeconds * kRateHz);
        while (totals.frames < end) {
            betweenBlocks();
            list_.clear();
            const int frames = pick(kBlockSizes);
            const int count = uniform(0, 6);
            for (int i = 0; i < count; ++i) addRandomEvent(frames);
            block(frames, uniform(0, 3) == 0);
        }
        releaseEverything();
    }

    Totals totals;

private:
    template <typename T, size_t N>
    T pick(const T (&values)[N]) {
        return values[static_cast<size_t>(uniform(0, static_cast<int>(N) - 1))];
    }
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    float unit() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random_); }

    // What a host's control thread does between blocks: automation, now and then a program
    // or a new announced block size (the next resume applies it).
    void betweenBlocks() {
        const int automations = uniform(0, 3);
        for (int i = 0; i < automations; ++i) {
            host_.setParameter(uniform(0, host_.numParams() - 1), unit());
            ++totals.automations;
        }
        if (uniform(0, 400) == 0) {
            host_.setProgram(uniform(0, 35));
            ++totals.programChanges;
        }
        if (uniform(0, 800) == 0) {
            host_.suspend();
            host_.setBlockSize(pick(kAnnouncedSizes));
            host_.resume();
        }
    }

    void addRandomEvent(int frames) {
        const auto channel = static_cast<uint8_t>(uniform(0, 3) == 0 ? uniform(0, 15) : 0);
        const int frame = uniform(0, frames - 1);
        const auto data = [&] { return static_cast<uint8_t>(uniform(0, 127)); };
        const int kind = uniform(0, 99);
        MidiMessage m{frame, 0, 0, 0};
        if (kind < 40) {
            const auto key = static_cast<uint8_t>(uniform(30, 90));
            m = {frame, static_cast<uint8_t>(0x90 | channel), key, static_cast<uint8_t>(uniform(1, 127))};
            held_.push_back(key);
        } else if (kind < 70) {
            if (held_.empty()) return;
            const size_t which = static_cast<size_t>(uniform(0, static_cast<int>(held_.size()) - 1));
            m = {frame, static_cast<uint8_t>(0x80 | channel), held_[which], 0};
            held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(which));
        } else if (kind < 78) {
            m = {frame, static_cast<uint8_t>(0xB0 | channel), 64, static_cast<uint8_t>(uniform(0, 1) * 127)};
        } else if (kind < 85) {
            m = {frame, static_cast<uint8_t>(0xE0 | channel), data(), data()};
        } else if (kind < 92) {
            m = {frame, static_cast<uint8_t>(0xB0 | channel), data(), data()};
        } else if (kind < 95) {
            m = {frame, static_cast<uint8_t>(0xD0 | channel), data(), 0};
        } else if (kind < 98) {
            m = {frame, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(uniform(0, 35)), 0};
            ++totals.programChanges;
        } else {
            m = {frame, static_cast<uint8_t>(0xA0 | channel), data(), data()};
        }
        list_.add(m);
        ++totals.events;
    }

    // One block on the audio thread's side: the events, then processing, counted together.
    void block(int frames, bool mono) {
        list_.events();  // built before counting: building the list is the host's allocation
        test::startCounting();
        host_.sendEvents(list_);
        if (mono)
            host_.processSameBuffer(frames);
        else
            host_.processStereo(frames);
        totals.allocations += test::stopCounting();
        if (totals.allocations != 0) failSoak(totals, "the audio path allocated or locked");
        check(mono);
        totals.frames += frames;
        ++totals.blocks;
        totals.monoBlocks += mono ? 1 : 0;
    }

    void check(bool mono) {
        float peak = 0.0f;
        for (const auto& channel : {host_.left(), host_.right()})
            for (const float x : channel) {
                if (!std::isfinite(x)) failSoak(totals, "a sample is not finite");
                peak = std::max(peak, std::fabs(x));
            }
        if (mono) {
            totals.monoPeak = std::max(totals.monoPeak, peak);
            if (peak > kMonoBound) failSoak(totals, "a mono sample is beyond every voice at full scale");
        } else {
            totals.stereoPeak = std::max(totals.stereoPeak, peak);
            if (peak > 1.0f) failSoak(totals, "a stereo sample is beyond full scale");
        }
    }

    // All notes off on every channel and the pedal up; once the release time (as it stands
    // now) and a block have passed, the voice mix of a mono block is silent.
    void releaseEverything() {
        list_.clear();
        for (uint8_t channel = 0; channel < 16; ++channel) {
            list_.add({0, static_cast<uint8_t>(0xB0 | channel), 64, 0});
            list_.add({0, static_cast<uint8_t>(0xB0 | channel), 123, 0});
        }
        for (const uint8_t key : held_) list_.add({0, 0x80, key, 0});
        held_.clear();
        const float releaseMs = host_.getPlainValues()[static_cast<size_t>(kRelease)];
        block(256, true);
        list_.clear();
        const long long wait = static_cast<long long>(std::ceil(releaseMs * 0.001f * kRateHz)) + 1024;
        for (long long waited = 256; waited < wait; waited += 1024) block(1024, true);
        block(1024, true);
        for (const float x : host_.left())
            if (x != 0.0f) failSoak(totals, "a voice still sounds a release time after all notes off");
        ++totals.releaseChecks;
    }

    PluginHost& host_;
    std::mt19937 random_;
    EventList list_;
    std::vector<uint8_t> held_;
};

}  // namespace
}  // namespace spoolcraft::test

// The entry point stands outside, where the C runtime and the loader look for it.
using namespace spoolcraft;
using namespace spoolcraft::test;

int main(int argc, char** argv) {
    double seconds = 600.0;
    uint32_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if ((option == "--seconds" || option == "--seed") && i + 1 < argc) {
            char* end = nullptr;
            const double value = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(value > 0.0)) {
                std::fprintf(stderr, "instrument_soak: %s needs a positive number\n", option.c_str());
                return 2;
            }
            if (option == "--seconds")
                seconds = value;
            else
                seed = static_cast<uint32_t>(value);
        } else {
            std::fprintf(stderr, "usage: instrument_soak [--seconds N] [--seed N]\n");
            return 2;
        }
    }

    const test::ContentFolder folder;
    test::tapes::writeInstrumentTapes(folder);
    folder.useForThisProcess();
    PluginHost host(PluginHost::modulePath());
    if (!host.ok()) {
        std::fprintf(stderr, "instrument_soak: %s\n", host.error().c_str());
        return 1;
    }
    host.setSampleRate(kRateHz);
    host.setBlockSize(512);
    host.reserveFrames(kMaxBlock);
    host.resume();

    Soak soak(host, seed);
    const auto started = std::chrono::steady_clock::now();
    while (static_cast<double>(soak.totals.frames) / kRateHz < seconds) soak.phrase();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const Totals& t = soak.totals;
    const double audio = static_cast<double>(t.frames) / kRateHz;
    std::printf(
        "instrument_soak: %.1f s of audio in %lld blocks (%lld mono), %lld events, %lld automations, "
        "%lld program changes, %lld release checks\n",
        audio, t.blocks, t.monoBlocks, t.events, t.automations, t.programChanges, t.releaseChecks);
    std::printf("instrument_soak: peaks %.4f stereo, %.4f mono; %zu allocations%s; %.1f times real time\n",
                static_cast<double>(t.stereoPeak), static_cast<double>(t.monoPeak), t.allocations,
                test::countsCLevelCalls() ? "" : " (not counted in sanitizer builds)", audio / wall);
    return 0;
}
