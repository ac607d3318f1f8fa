// The layout the content and manifest targets share (and the manifest mutator and the seed
// writer write): the manifest's length (16 bits) and text, then per file one byte naming it
// (model = b % 4; b / 4 % 43 is key 43 + n below 35, else click n - 34), its length (16 bits)
// and its bytes, until the input ends or eight files are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzHost.h"

namespace spoolcraft::test::fuzz {

constexpr int kMaxContentFiles = 8;

struct ContentFile {
    uint8_t selector = 0;
    std::vector<uint8_t> bytes;

    int model() const { return selector % 4; }
    int slot() const { return selector / 4 % 43; }  // 0..34 key 43 + slot, 35..42 click slot - 34
    bool isNote() const { return slot() < 35; }
    int key() const { return 43 + slot(); }
    int click() const { return slot() - 34; }
};

struct ContentInput {
    std::vector<uint8_t> manifest;
    std::vector<ContentFile> files;  // in input order; a later one of the same name replaces an earlier one
};

inline ContentInput readContentInput(const uint8_t* data, size_t size) {
    ByteReader input(data, size);
    ContentInput content;
    content.manifest = input.bytes(input.u16());
    while (!input.empty() && content.files.size() < kMaxContentFiles) {
        ContentFile file;
        file.selector = input.u8();
        file.bytes = input.bytes(input.u16());
        content.files.push_back(std::move(file));
    }
    return content;
}

}  // namespace spoolcraft::test::fuzz
