/*
 * Plays the plug-in period by period on the audio thread and lets the main thread take it away to
 * change rate or period length. process() tracks the held keys, claims the plug-in, plays the
 * period in pieces that fit the prepared buffers and updates the meters. While the plug-in is held
 * off it writes silence and keeps the events for the next piece played. The buffers, rate and
 * position have no locks of their own and depend on the two hand-over flags. heldOff_ starts
 * raised, so nothing sounds until start() has run.
 */
#include "tools/live/LiveEngine.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

// The monotonic clock through the vDSO: no system call, safe on the audio thread.
uint64_t nowNanoseconds() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

LiveEngine::LiveEngine(PluginInstance& plugin) : plugin_(plugin) {}

void LiveEngine::start(double sampleRate, int maxFrames) {
    position_ = 0;
    prepare(sampleRate, maxFrames);
}

// Replaces the buffers the audio thread plays from, so the plug-in must be off and held off when
// this is called. Letting the audio thread in comes last, once everything is in place.
void LiveEngine::prepare(double sampleRate, int maxFrames) {
    if (plugin_.numOutputs() < 1) throw ToolError("plug-in " + inQuotes(plugin_.path()) + " has no audio outputs");
    sampleRate_ = sampleRate;
    // process() advances by maxFrames_, so a value of zero would make its loop endless.
    maxFrames_ = std::max(maxFrames, 1);
    outputs_.assign(static_cast<size_t>(plugin_.numOutputs()), std::vector<float>(static_cast<size_t>(maxFrames_)));
    outputPointers_.clear();
    for (auto& buffer : outputs_) outputPointers_.push_back(buffer.data());
    // The full size of pieceEvents_ is the most that playPiece can pass in one call.
    plugin_.reserveEvents(pieceEvents_.size());
    plugin_.start(sampleRate_, maxFrames_, TempoMap());
    letIn();
}

void LiveEngine::stop() {
    // heldOff_ stays raised afterwards, until the next prepare().
    holdOff();
    plugin_.stop();
}

void LiveEngine::reconfigure(double sampleRate, int maxFrames) {
    holdOff();
    plugin_.stop();
    // The transport runs on at the same time in seconds: only the plug-in was switched off.
    position_ = std::llround(static_cast<double>(position_) * sampleRate / sampleRate_);
    // Must follow the conversion of position_, which needs the old sampleRate_ that prepare()
    // overwrites. From 48000 to 96000 Hz, position 48000 becomes 96000, still one second.
    prepare(sampleRate, maxFrames);
}

void LiveEngine::holdOff() {
    // Raised before inPlugin_ is read: the other way round, a period could begin unseen between
    // the check and the store.
    heldOff_.store(true, std::memory_order_seq_cst);
    // A period takes milliseconds; the main thread may wait for one to end.
    while (inPlugin_.load(std::memory_order_seq_cst)) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void LiveEngine::letIn() { heldOff_.store(false, std::memory_order_seq_cst); }

void LiveEngine::keepForLater(std::span<const BlockMidiEvent> events) noexcept {
    for (const BlockMidiEvent& event : events) {
        if (keptCount_ == kept_.size()) {
            meters_.droppedEvents.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        kept_[keptCount_] = event;
        // The period the event belonged to has passed, so its offset means nothing in the next
        // one.
        kept_[keptCount_].deltaFrames = 0;
        ++keptCount_;
    }
}

void LiveEngine::process(std::span<const BlockMidiEvent> events, float* left, float* right, int frames) noexcept {
    // Done before the hold-off check, so keys pressed or released during silent periods are
    // counted too.
    for (const BlockMidiEvent& event : events) held_.apply(event.bytes);
    meters_.notesHeld.store(held_.count(), std::memory_order_relaxed);

    inPlugin_.store(true, std::memory_order_seq_cst);
    if (heldOff_.load(std::memory_order_seq_cst)) {
        inPlugin_.store(false, std::memory_order_release);
        keepForLater(events);
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return;
    }

    const uint64_t began = nowNanoseconds();
    size_t nextEvent = 0;
    // With maxFrames_ at 256, a period of 600 frames is played as 256, 256 and 88. nextEvent
    // carries the place in the event list from piece to piece.
    for (int pieceStart = 0; pieceStart < frames; pieceStart += maxFrames_) {
        playPiece(events, nextEvent, pieceStart, std::min(maxFrames_, frames - pieceStart), left, right);
    }
    const uint64_t busy = nowNanoseconds() - began;
    // Read before the plug-in is handed back: from then on a reconfiguring main thread may
    // write the rate.
    const auto period = static_cast<uint64_t>(std::llround(frames * 1e9 / sampleRate_));
    inPlugin_.store(false, std::memory_order_release);

    meters_.busyNanoseconds.fetch_add(busy, std::memory_order_relaxed);
    meters_.periodNanoseconds.fetch_add(period, std::memory_order_relaxed);
    // A period that rounds to zero nanoseconds would divide by zero.
    if (period > 0)
        raiseTo(meters_.worstShare, static_cast<float>(static_cast<double>(busy) / static_cast<double>(period)));
}

void LiveEngine::playPiece(std::span<const BlockMidiEvent> events, size_t& nextEvent, int pieceStart, int pieceFrames,
                           float* left, float* right) noexcept {
    // Events kept from periods the plug-in missed come first, then this piece's own.
    size_t count = 0;
    // Kept events fill at most half of the array, and clearing the count gives them to the first
    // piece only.
    for (size_t i = 0; i < keptCount_; ++i) pieceEvents_[count++] = kept_[i];
    keptCount_ = 0;
    // Relies on frame order: the first event beyond this piece ends the loop and waits for the
    // next one.
    while (nextEvent < events.size() && events[nextEvent].deltaFrames < pieceStart + pieceFrames) {
        if (count == pieceEvents_.size()) {
            meters_.droppedEvents.fetch_add(1, std::memory_order_relaxed);
            ++nextEvent;
            continue;
        }
        pieceEvents_[count] = events[nextEvent];
        // Offsets become relative to the piece: frame 300 in a piece that starts at 256 becomes
        // 44.
        pieceEvents_[count].deltaFrames = std::max(events[nextEvent].deltaFrames - pieceStart, 0);
        ++count;
        ++nextEvent;
    }
    plugin_.processBlock(std::span<const BlockMidiEvent>(pieceEvents_.data(), count), position_, outputPointers_.data(),
                         pieceFrames);
    position_ += pieceFrames;

    // A mono plug-in feeds both sides; further outputs are not heard.
    const float* fromLeft = outputPointers_[0];
    const float* fromRight = outputPointers_[std::min<size_t>(1, outputPointers_.size() - 1)];
    float peak = 0.0f;
    uint64_t nonFinite = 0;
    const auto copy = [&](const float* from, float* to) {
        for (int i = 0; i < pieceFrames; ++i) {
            float sample = from[i];
            // Replaced before the peak is taken, so an infinity cannot enter the meter. A mono
            // plug-in is copied twice, so each bad sample counts twice.
            if (!std::isfinite(sample)) {
                sample = 0.0f;
                ++nonFinite;
            }
            peak = std::max(peak, std::fabs(sample));
            to[i] = sample;
        }
    };
    copy(fromLeft, left + pieceStart);
    copy(fromRight, right + pieceStart);
    raiseTo(meters_.peak, peak);
    if (nonFinite > 0) meters_.nonFiniteSamples.fetch_add(nonFinite, std::memory_order_relaxed);
}

}  // namespace spoolcraft::tools
