#include "tests/fuzz/ManifestMutator.h"

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace spoolcraft::test::fuzz {
namespace {

constexpr const char* kModels[] = {"choir", "cello", "flute", "violins"};

// Values a field may take that the bytes seldom reach: the 32-bit limits and their
// neighbours, numbers just beyond them (the line is then not read), 0 and small negatives.
constexpr int64_t kExtremes[] = {INT32_MIN,
                                 INT32_MIN + 1,
                                 INT32_MIN + 1000,
                                 -1000000,
                                 -1001,
                                 -1000,
                                 -999,
                                 -1,
                                 0,
                                 1,
                                 4,
                                 999,
                                 1000,
                                 1001,
                                 INT32_MAX - 1000,
                                 INT32_MAX - 1,
                                 INT32_MAX,
                                 int64_t{INT32_MAX} + 1,
                                 int64_t{INT32_MIN} - 1};

struct NoteFields {
    size_t begin = 0;  // the line's first byte
    size_t end = 0;    // its line feed, or the text's end
    int64_t values[4] = {};
    std::string rest;  // the fifth value and what follows on the line
};

bool readNumber(const std::string& text, size_t& at, int64_t& value) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    const size_t start = at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    const size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - digits < 18) ++at;
    if (at == digits) return false;
    value = std::stoll(text.substr(start, at - start));
    return true;
}

// The note lines whose four integers (key, loop end, loop length, crossfade) read on their
// own line.
std::vector<NoteFields> noteLines(const std::string& manifest) {
    std::vector<NoteFields> lines;
    for (size_t begin = 0; begin < manifest.size();) {
        size_t end = manifest.find('\n', begin);
        if (end == std::string::npos) end = manifest.size();
        if (manifest.compare(begin, 5, "note ") == 0) {
            NoteFields fields;
            fields.begin = begin;
            fields.end = end;
            size_t at = begin + 5;
            bool ok = true;
            for (int64_t& value : fields.values) ok = ok && readNumber(manifest, at, value) && at <= end;
            if (ok) {
                fields.rest = manifest.substr(at, end - at);
                lines.push_back(fields);
            }
        }
        begin = end + 1;
    }
    return lines;
}

struct Loop {
    int64_t key, loopEnd, loopLength, crossfade;
};

std::string lineOf(const Loop& loop, const std::string& rest) {
    return "note " + std::to_string(loop.key) + " " + std::to_string(loop.loopEnd) + " " +
           std::to_string(loop.loopLength) + " " + std::to_string(loop.crossfade) + (rest.empty() ? " 1.0" : rest);
}

// A loop on or next to an edge of the loop rule (length >= fade + 1000, end >= length, end cut
// to the tape's length less 4), or with an extreme in one or more fields.
Loop edgeOf(Loop loop, int64_t tapeFrames, std::minstd_rand& random) {
    const auto extreme = [&random] { return kExtremes[random() % std::size(kExtremes)]; };
    const int64_t nudge = static_cast<int64_t>(random() % 3) - 1;
    switch (random() % 9) {
        case 0: loop.loopEnd = extreme(); break;
        case 1: loop.loopLength = extreme(); break;
        case 2: loop.crossfade = extreme(); break;
        case 3: loop.loopLength = loop.crossfade + 1000 + nudge; break;
        case 4: loop.loopEnd = loop.loopLength + nudge; break;
        case 5: loop.crossfade = loop.loopLength - 1000 + nudge; break;
        case 6: loop.loopEnd = tapeFrames - 4 + nudge; break;
        case 7:  // an accepted loop with the crossfade far below zero
            loop.loopEnd = tapeFrames - 4 - static_cast<int64_t>(random() % 64);
            loop.loopLength = std::max<int64_t>(1, loop.loopEnd - static_cast<int64_t>(random() % 2000));
            loop.crossfade = INT32_MIN + static_cast<int64_t>(random() % 4);
            break;
        default:
            loop.loopEnd = extreme();
            loop.loopLength = extreme();
            loop.crossfade = extreme();
            break;
    }
    return loop;
}

struct Input {
    std::string manifest;
    std::vector<uint8_t> files;  // everything after the manifest, as it was
};

// The keys and frame counts (for 16-bit mono, roughly) of the note tapes the input writes.
struct WrittenTape {
    int model;
    int key;
    int64_t frames;
};
std::vector<WrittenTape> writtenTapes(const std::vector<uint8_t>& files) {
    std::vector<WrittenTape> tapes;
    for (size_t at = 0; at + 3 <= files.size();) {
        const uint8_t selector = files[at];
        const size_t length = static_cast<size_t>(files[at + 1] | files[at + 2] << 8);
        const int slot = selector / 4 % 43;
        if (slot < 35)
            tapes.push_back(
                {selector % 4, 43 + slot, static_cast<int64_t>(std::min(length, files.size() - at - 3)) / 2 - 22});
        at += 3 + length;
    }
    return tapes;
}

}  // namespace

size_t mutateManifestNumbers(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::minstd_rand random(seed);
    Input input;
    const size_t declared = size >= 2 ? static_cast<size_t>(data[0] | data[1] << 8) : 0;
    const size_t manifestLength = std::min(declared, size >= 2 ? size - 2 : 0);
    input.manifest.assign(reinterpret_cast<const char*>(data) + std::min<size_t>(2, size), manifestLength);
    input.files.assign(data + std::min<size_t>(2, size) + manifestLength, data + size);
    const std::vector<WrittenTape> tapes = writtenTapes(input.files);
    const std::vector<NoteFields> lines = noteLines(input.manifest);

    const uint32_t choice = random() % 4;
    if (choice < 2 && !lines.empty()) {
        // One line's fields to an edge or an extreme, in place.
        const NoteFields& line = lines[random() % lines.size()];
        Loop loop{line.values[0], line.values[1], line.values[2], line.values[3]};
        int64_t frames = 2000;
        for (const WrittenTape& tape : tapes)
            if (tape.key == loop.key) frames = tape.frames;
        input.manifest.replace(line.begin, line.end - line.begin, lineOf(edgeOf(loop, frames, random), line.rest));
    } else if (choice == 2 && !lines.empty()) {
        // A line repeated: the same key named again and again, the last one deciding.
        const NoteFields& line = lines[random() % lines.size()];
        const std::string text = input.manifest.substr(line.begin, line.end - line.begin) + "\n";
        const size_t copies = 1 + random() % 16;
        std::string repeated;
        for (size_t i = 0; i < copies; ++i) repeated += text;
        input.manifest.insert(std::min(line.end + 1, input.manifest.size()), repeated);
    } else {
        // A new line for a key a tape is written for, in its model's section.
        const WrittenTape tape = tapes.empty() ? WrittenTape{0, 60, 2000} : tapes[random() % tapes.size()];
        const Loop loop = edgeOf({tape.key, tape.frames, tape.frames / 2, 100}, tape.frames, random);
        const std::string header = std::string("tape ") + kModels[tape.model] + "\n";
        const size_t at = input.manifest.find(header);
        const std::string line = lineOf(loop, "") + "\n";
        if (at == std::string::npos) {
            if (!input.manifest.empty() && input.manifest.back() != '\n') input.manifest += '\n';
            input.manifest += header + line;
        } else {
            input.manifest.insert(at + header.size(), line);
        }
    }

    const size_t room = maxSize > 2 + input.files.size() ? maxSize - 2 - input.files.size() : 0;
    if (input.manifest.size() > std::min<size_t>(room, 0xFFFF)) return size;  // no room: unchanged
    const size_t newSize = 2 + input.manifest.size() + input.files.size();
    data[0] = static_cast<uint8_t>(input.manifest.size());
    data[1] = static_cast<uint8_t>(input.manifest.size() >> 8);
    std::copy(input.manifest.begin(), input.manifest.end(), data + 2);
    std::copy(input.files.begin(), input.files.end(), data + 2 + input.manifest.size());
    return newSize;
}

size_t mutateContentInput(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    if (seed % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    return mutateManifestNumbers(data, size, maxSize, seed / 2);
}

}  // namespace spoolcraft::test::fuzz
