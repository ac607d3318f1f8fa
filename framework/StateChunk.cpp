// The "MPCP" state chunk: every parameter's value stored under its id, so a chunk stays
// readable when parameters are added, removed or reordered, plus the instrument's bytes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "framework/Plugin.h"

namespace mpc {

namespace {

constexpr uint8_t kMagic[4] = {'M', 'P', 'C', 'P'};
constexpr uint32_t kFormatVersion = 2;
constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxIdLength = 255;

void appendU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void appendFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendU32(out, bits);
}

uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

float readFloat(const uint8_t* p) {
    const uint32_t bits = readU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct ChunkRecord {
    std::string_view id;
    float plain = 0.0f;
    bool hasNormalized = false;
    float normalized = 0.0f;
};

// Walks the records of a chunk whose header was checked. Returns the position after the
// last record, or 0 when the chunk ends inside a record.
template <typename Visit>
size_t walkRecords(const uint8_t* data, size_t size, Visit&& visit) {
    const uint32_t version = readU32(data + 4);
    const uint32_t count = readU32(data + 8);
    size_t p = kHeaderSize;
    for (uint32_t r = 0; r < count; ++r) {
        if (p >= size) return 0;
        const size_t idLength = data[p];
        if (size - p < 1 + idLength + 4) return 0;
        ChunkRecord record;
        record.id = std::string_view(reinterpret_cast<const char*>(data + p + 1), idLength);
        record.plain = readFloat(data + p + 1 + idLength);
        p += 1 + idLength + 4;
        if (version >= 2) {
            if (size - p < 4) return 0;
            record.hasNormalized = true;
            record.normalized = readFloat(data + p);
            p += 4;
        }
        visit(record);
    }
    return p;
}

}  // namespace

size_t Plugin::saveState() {
    chunkBuffer.clear();
    chunkBuffer.reserve(kHeaderSize + params.size() * 16);
    for (const uint8_t byte : kMagic) chunkBuffer.push_back(byte);
    appendU32(chunkBuffer, kFormatVersion);
    appendU32(chunkBuffer, static_cast<uint32_t>(params.size()));
    for (int i = 0; i < parameterCount(); ++i) {
        const std::string& id = params[static_cast<size_t>(i)].id;
        const size_t idLength = std::min(id.size(), kMaxIdLength);
        chunkBuffer.push_back(static_cast<uint8_t>(idLength));
        chunkBuffer.insert(chunkBuffer.end(), id.begin(), id.begin() + static_cast<std::ptrdiff_t>(idLength));
        appendFloat(chunkBuffer, getParameterValue(i));
        appendFloat(chunkBuffer, getNormalizedValue(i));
    }
    std::vector<uint8_t> extra;
    getExtraState(extra);
    appendU32(chunkBuffer, static_cast<uint32_t>(extra.size()));
    chunkBuffer.insert(chunkBuffer.end(), extra.begin(), extra.end());
    return chunkBuffer.size();
}

// [control] the whole chunk is checked before anything is applied, so a refused
// chunk leaves the instance exactly as it was.
bool Plugin::loadState(const uint8_t* data, size_t size) {
    if (!data || size < kHeaderSize || std::memcmp(data, kMagic, 4) != 0) return false;
    if (walkRecords(data, size, [](const ChunkRecord&) {}) == 0) return false;

    const uint8_t bits = lockBits();
    const size_t end = walkRecords(data, size, [&](const ChunkRecord& record) {
        int index = -1;
        for (int i = 0; i < parameterCount(); ++i) {
            if (params[static_cast<size_t>(i)].id == record.id) {
                index = i;
                break;
            }
        }
        if (index < 0 || isLocked(index, bits)) return;
        // A record without a finite value counts as absent: the parameter keeps its value.
        if (!std::isfinite(record.plain)) return;
        const ParameterInfo& info = params[static_cast<size_t>(index)];
        // The stored normalised value is exact; it is trusted when it agrees with the
        // plain value, which is what an editor of the chunk would change.
        if (record.hasNormalized && record.normalized >= 0.0f && record.normalized <= 1.0f &&
            std::fabs(info.toPlain(record.normalized) - record.plain) <= (std::fabs(record.plain) + 1.0f) * 0.0001f)
            setParameterNormalized(index, record.normalized);
        else
            setParameterPlain(index, record.plain);
    });

    if (size - end >= 4) {
        const uint32_t extraLength = readU32(data + end);
        if (extraLength != 0 && size - end - 4 >= extraLength) setExtraState(data + end + 4, extraLength);
    }
    resetRequested.store(true, std::memory_order_release);
    return true;
}

}  // namespace mpc
