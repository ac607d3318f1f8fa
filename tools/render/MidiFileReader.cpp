/*
 * Parses a MIDI file in two stages, because a tempo change in one track also governs the ticks of
 * the others. First a TrackReader per track chunk appends channel messages and tempo changes, both
 * stamped in ticks, to two lists shared by the tracks. Only when all tracks are read is a
 * TickClock built from the tempo list, and it converts the sorted events to seconds and supplies
 * the score's tempo map. Errors are thrown as ToolError from the place where they are found, and
 * readMidiFile adds the file's name.
 */
#include "tools/render/MidiFileReader.h"

#include <algorithm>
#include <vector>

#include "tapes/BoundedFile.h"
#include "tools/common/FileOutput.h"
#include "tools/common/ToolError.h"

namespace spoolcraft::tools {

namespace {

constexpr uint32_t kDefaultMicrosPerQuarter = 500000;  // 120 beats per minute

struct TickEvent {
    uint64_t tick = 0;
    int track = 0;
    size_t order = 0;  // position within its track, keeps the file's order at equal ticks
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t size = 0;
};

struct TempoChange {
    uint64_t tick = 0;
    uint32_t microsPerQuarter = kDefaultMicrosPerQuarter;
};

// Does no bounds check: callers make sure that count bytes exist from at onwards.
uint32_t readBigEndian(std::span<const uint8_t> bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[at + static_cast<size_t>(i)];
    return value;
}

// Walks the bytes of one track chunk. Reads pass through next or are preceded by need, which keeps
// position_ from going beyond the end of data_; the subtraction in need relies on that.
class TrackReader {
public:
    TrackReader(std::span<const uint8_t> data, int trackNumber) : data_(data), trackNumber_(trackNumber) {}

    // Appends to both lists without clearing them, so that successive tracks accumulate there.
    // Delta times add up from 0 within each track.
    void read(std::vector<TickEvent>& events, std::vector<TempoChange>& tempos) {
        uint64_t tick = 0;
        uint8_t runningStatus = 0;
        size_t order = 0;
        while (position_ < data_.size()) {
            tick += readVariableLength();
            uint8_t status = next("an event");
            if (status < 0x80) {
                if (runningStatus == 0) fail("data byte without a status byte");
                // Running status: the byte just read is already the first data byte, so it is put
                // back for the loop below. After 90 3C 40, the bytes 00 3E 40 mean delta 0 and
                // another 90 message with 3E and 40.
                --position_;
                status = runningStatus;
            }
            if (status == 0xFF) {
                // Meta events and system exclusive messages cancel running status, so a data byte
                // straight after one is an error.
                runningStatus = 0;
                const uint8_t type = next("a meta event");
                const size_t length = readVariableLength();
                // Has to come before the tempo is read, since readBigEndian would run past the end
                // of a truncated track.
                need(length, "meta event");
                if (type == 0x51) {
                    if (length != 3) fail("tempo event of " + std::to_string(length) + " bytes");
                    const uint32_t micros = readBigEndian(data_, position_, 3);
                    // Zero would later be a divisor when the tempo map computes beats per minute.
                    if (micros == 0) fail("tempo of 0 microseconds per quarter note");
                    tempos.push_back({tick, micros});
                }
                position_ += length;
                // End of track: any bytes left in the chunk are ignored. A track without this
                // event simply ends with its data.
                if (type == 0x2F) break;
            } else if (status == 0xF0 || status == 0xF7) {
                runningStatus = 0;
                const size_t length = readVariableLength();
                need(length, "system exclusive message");
                position_ += length;
            } else if (status >= 0xF0) {
                fail("unexpected status byte " + hex(status));
            } else {
                runningStatus = status;
                TickEvent event;
                event.tick = tick;
                event.track = trackNumber_;
                event.order = order++;
                event.bytes[0] = status;
                // Program change (Cn) and channel pressure (Dn) carry one data byte, the other
                // channel messages two.
                const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
                for (int i = 1; i <= dataBytes; ++i) {
                    const uint8_t value = next("a channel message");
                    if (value >= 0x80) fail("status byte " + hex(value) + " inside a channel message");
                    event.bytes[i] = value;
                }
                event.size = static_cast<uint8_t>(1 + dataBytes);
                events.push_back(event);
            }
        }
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        // Tracks are numbered from 0 inside and from 1 in messages.
        throw ToolError("track " + std::to_string(trackNumber_ + 1) + ": " + what);
    }

    static std::string hex(uint8_t value) {
        const char* digits = "0123456789ABCDEF";
        return std::string("0x") + digits[value >> 4] + digits[value & 15];
    }

    uint8_t next(const char* inside) {
        if (position_ >= data_.size()) fail(std::string("ends inside ") + inside);
        return data_[position_++];
    }

    void need(size_t length, const char* what) const {
        // Compared by subtraction, so that a huge length cannot overflow a sum with position_.
        if (length > data_.size() - position_) fail(std::string("ends inside a ") + what);
    }

    // At most four bytes, as the file format allows.
    uint32_t readVariableLength() {
        // Seven bits per byte, highest first, with the top bit set on all but the last: 81 48
        // gives (1 << 7) | 72 = 200. Four bytes make 28 bits, which fit the result.
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t byte = next("a delta time or length");
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0) return value;
        }
        fail("variable-length number longer than four bytes");
    }

    std::span<const uint8_t> data_;
    int trackNumber_;
    size_t position_ = 0;
};

// Seconds of every tick, for quarter-note division with the merged tempo list.
class TickClock {
public:
    // Sets up one of two modes. A positive secondsPerSmpteTick_ marks SMPTE time, where tempo
    // changes have no effect; otherwise it stays 0 and ticks are measured in quarter notes. For
    // division E728 the high byte is -25, hence 25 frames per second, and the low byte is 40 ticks
    // per frame, so a tick lasts 1 / 1000 second.
    TickClock(uint16_t division, std::vector<TempoChange> tempos) : tempos_(std::move(tempos)) {
        if (division & 0x8000) {
            // SMPTE: frames per second in the high byte (negative), ticks per frame below.
            const int framesCode = -static_cast<int8_t>(division >> 8);
            const int ticksPerFrame = division & 0xFF;
            if (ticksPerFrame == 0) throw ToolError("SMPTE time division with 0 ticks per frame");
            // Code 29 stands for the 29.97 frames per second of drop-frame time code.
            const double framesPerSecond = framesCode == 29 ? 29.97 : framesCode;
            if (framesCode != 24 && framesCode != 25 && framesCode != 29 && framesCode != 30) {
                throw ToolError("SMPTE time division with " + std::to_string(framesCode) + " frames per second");
            }
            secondsPerSmpteTick_ = 1.0 / (framesPerSecond * ticksPerFrame);
        } else {
            if (division == 0) throw ToolError("time division of 0 ticks per quarter note");
            ticksPerQuarter_ = division;
        }
        // Stable, so changes at the same tick stay in the order they were read. secondsAt steps
        // past all of them, and the last one read takes effect.
        std::stable_sort(tempos_.begin(), tempos_.end(),
                         [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        // The time of each change, summed once in order (the sums a walk from the start
        // would make), so that a tick's time is one search and one segment.
        changeSeconds_.reserve(tempos_.size());
        // With 480 ticks per quarter and a change at tick 960 from the default to 250000
        // microseconds, that change falls at 960 * 500000 / 480e6 = 1 second. Tick 1440 then lies
        // at 1 + 480 * 250000 / 480e6 = 1.25 seconds.
        double seconds = 0.0;
        uint64_t segmentTick = 0;
        uint32_t micros = kDefaultMicrosPerQuarter;
        for (const TempoChange& change : tempos_) {
            seconds += secondsFor(change.tick - segmentTick, micros);
            changeSeconds_.push_back(seconds);
            segmentTick = change.tick;
            micros = change.microsPerQuarter;
        }
    }

    // Ticks asked for in rising order may pass the index of the last change before them
    // (start from 0), so that a whole list of events costs one walk over the changes.
    double secondsAt(uint64_t tick, size_t& changesBefore) const {
        if (secondsPerSmpteTick_ > 0.0) return static_cast<double>(tick) * secondsPerSmpteTick_;
        while (changesBefore < tempos_.size() && tempos_[changesBefore].tick <= tick) ++changesBefore;
        // Before the first change the format's default of 120 beats per minute holds.
        if (changesBefore == 0) return secondsFor(tick, kDefaultMicrosPerQuarter);
        const TempoChange& last = tempos_[changesBefore - 1];
        return changeSeconds_[changesBefore - 1] + secondsFor(tick - last.tick, last.microsPerQuarter);
    }

    // In SMPTE mode the map keeps its constant 120 beats per minute, because the tempo events do
    // not affect the timing there.
    TempoMap tempoMap() const {
        TempoMap map(60e6 / kDefaultMicrosPerQuarter);
        if (secondsPerSmpteTick_ > 0.0) return map;
        size_t changesBefore = 0;
        for (const TempoChange& change : tempos_)
            map.changeAt(secondsAt(change.tick, changesBefore), 60e6 / change.microsPerQuarter);
        return map;
    }

private:
    double secondsFor(uint64_t ticks, uint32_t micros) const {
        return static_cast<double>(ticks) * micros / (1e6 * ticksPerQuarter_);
    }

    std::vector<TempoChange> tempos_;
    std::vector<double> changeSeconds_;  // the time of each change in tempos_
    double ticksPerQuarter_ = 480.0;
    double secondsPerSmpteTick_ = 0.0;
};

}  // namespace

Score parseMidiFile(std::span<const uint8_t> bytes) {
    // The size is tested first because the fixed header fields up to byte 13 are read without
    // further checks.
    if (bytes.size() < 14 || readBigEndian(bytes, 0, 4) != 0x4D546864) {  // "MThd"
        throw ToolError("not a Standard MIDI File (no MThd header)");
    }
    const uint32_t headerLength = readBigEndian(bytes, 4, 4);
    // The upper bound keeps position within the file below, so that bytes.size() - position cannot
    // wrap around. A header longer than 6 bytes is accepted and its extra bytes are skipped.
    if (headerLength < 6 || headerLength > bytes.size() - 8) throw ToolError("header chunk of invalid length");
    const uint32_t format = readBigEndian(bytes, 8, 2);
    const uint32_t trackCount = readBigEndian(bytes, 10, 2);
    const auto division = static_cast<uint16_t>(readBigEndian(bytes, 12, 2));
    if (format == 2) throw ToolError("format 2 (independent sequences) is not supported");
    if (format > 2) throw ToolError("unknown format " + std::to_string(format));

    std::vector<TickEvent> events;
    std::vector<TempoChange> tempos;
    size_t position = 8 + headerLength;
    uint32_t tracksRead = 0;
    // Counts track chunks only, so foreign chunks between them do not use up the announced number.
    // Anything after the last announced track is left unread.
    while (tracksRead < trackCount) {
        if (bytes.size() - position < 8) {
            throw ToolError("file ends after " + std::to_string(tracksRead) + " of " + std::to_string(trackCount) +
                            " tracks");
        }
        const uint32_t id = readBigEndian(bytes, position, 4);
        const uint32_t length = readBigEndian(bytes, position + 4, 4);
        position += 8;
        if (length > bytes.size() - position) {
            throw ToolError("chunk " + std::to_string(tracksRead + 1) + " claims " + std::to_string(length) +
                            " bytes but only " + std::to_string(bytes.size() - position) + " remain");
        }
        if (id == 0x4D54726B) {  // "MTrk"; other chunk kinds are skipped
            TrackReader(bytes.subspan(position, length), static_cast<int>(tracksRead)).read(events, tempos);
            ++tracksRead;
        }
        position += length;
    }

    // Ordered by whole ticks rather than by seconds, so simultaneous events compare exactly equal
    // and the lower track goes first. The rising order is also what lets secondsAt carry
    // changesBefore from event to event.
    std::stable_sort(events.begin(), events.end(), [](const TickEvent& a, const TickEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.track != b.track) return a.track < b.track;
        return a.order < b.order;
    });
    const TickClock clock(division, std::move(tempos));
    Score score;
    score.tempo = clock.tempoMap();
    score.events.reserve(events.size());
    size_t changesBefore = 0;
    for (const TickEvent& event : events) {
        TimedMidiEvent timed;
        timed.seconds = clock.secondsAt(event.tick, changesBefore);
        std::copy(event.bytes, event.bytes + 3, timed.bytes);
        timed.size = event.size;
        score.events.push_back(timed);
    }
    // The time of the last channel message; an end-of-track event placed later does not lengthen
    // the score.
    score.endSeconds = score.events.empty() ? 0.0 : score.events.back().seconds;
    return score;
}

Score readMidiFile(const std::string& path) {
    // Outside the try block, so a read failure keeps its own message instead of being called a
    // malformed file.
    const std::vector<uint8_t> bytes = readWholeFile(path, "MIDI file", kMaxMidiFileBytes);
    try {
        return parseMidiFile(bytes);
    } catch (const ToolError& error) {
        throw ToolError("malformed MIDI file " + inQuotes(path) + ": " + error.what());
    }
}

}  // namespace spoolcraft::tools
