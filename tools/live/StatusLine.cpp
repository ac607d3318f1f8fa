/*
 * Turns the audio thread's running meters into one line of text and redraws it in place on a
 * terminal. A reading subtracts the sums seen last time and swaps the maxima for zero, so two
 * readers of the same meters would take the maxima from each other.
 */
#include "tools/live/StatusLine.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "dsp/Units.h"
#include "tools/common/DecimalText.h"

namespace spoolcraft::tools {

namespace {

std::string padLeft(const std::string& text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Five places fit "100.0", so the line keeps its width as the load changes; a larger share widens
// it.
std::string percent(double share) { return padLeft(formatFixed(100.0 * share, 1), 5) + "%"; }

}  // namespace

StatusReading StatusMeter::read() {
    StatusReading reading;
    const uint64_t busy = meters_.busyNanoseconds.load(std::memory_order_relaxed);
    const uint64_t period = meters_.periodNanoseconds.load(std::memory_order_relaxed);
    // With no new period the average stays 0 and nothing is divided by zero. Otherwise 2 ms more
    // busy time over 16 ms more period time gives 0.125, shown as 12.5%.
    if (period > periodSeen_) {
        reading.averageShare = static_cast<double>(busy - busySeen_) / static_cast<double>(period - periodSeen_);
    }
    busySeen_ = busy;
    periodSeen_ = period;
    // One exchange reads and clears, so a maximum raised between a separate load and store cannot
    // be lost.
    reading.worstShare = meters_.worstShare.exchange(0.0f, std::memory_order_relaxed);
    reading.peak = meters_.peak.exchange(0.0f, std::memory_order_relaxed);
    reading.xruns = meters_.xruns.load(std::memory_order_relaxed);
    reading.notesHeld = meters_.notesHeld.load(std::memory_order_relaxed);
    return reading;
}

std::string decibelsFullScale(float magnitude) {
    // Written as a negation so that NaN is caught along with zero.
    if (!(magnitude > 0.0f)) return "-inf dBFS";
    return formatFixed(dsp::gainToDecibels(magnitude), 1) + " dBFS";
}

std::string statusText(const StatusReading& reading) {
    return "dsp " + percent(reading.averageShare) + " (worst " + percent(reading.worstShare) + ")  peak " +
           padLeft(decibelsFullScale(reading.peak), 10) + "  xruns " + std::to_string(reading.xruns) + "  notes " +
           std::to_string(reading.notesHeld);
}

StatusLine::StatusLine(bool wanted) : enabled_(wanted && ::isatty(STDERR_FILENO) == 1) {}

StatusLine::~StatusLine() { finish(); }

void StatusLine::show(const std::string& text) {
    if (!enabled_) return;
    // Back to the line's start, the new text, the rest of the old one cleared.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void StatusLine::finish() {
    // The destructor calls this too; the flag keeps a second call from printing another newline.
    if (!drawn_) return;
    std::fputs("\n", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace spoolcraft::tools
