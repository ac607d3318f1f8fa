// The workstation's vendor-specific requests: the bulk set and get of plain values ("MPcs"
// sub-commands 2 and 3, with the descriptor as 1) and the MPE settings record ("MPEs" 1 reads,
// 2 writes). Every record is in a buffer of the size the request's own layout gives, filled
// from the input. Parameters stay finite and in 0..1, reads answer within their ranges, and
// the state still round-trips.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "framework/Dispatcher.h"
#include "tests/fuzz/FuzzHost.h"

using spoolcraft::test::fuzz::fail;
using spoolcraft::test::fuzz::FuzzHost;
using spoolcraft::test::fuzz::ReusedHost;

namespace spoolcraft::test {
namespace {

constexpr size_t kMpeRecordBytes = 64;

int32_t field(const std::vector<uint8_t>& record, size_t offset) {
    int32_t value;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

void bulkSet(FuzzHost& host, FuzzedDataProvider& input) {
    const int32_t params = host.effect()->numParams;
    // Mostly the right count (the only one taken), sometimes any other.
    const int32_t count = input.ConsumeBool() ? params : input.ConsumeIntegral<int32_t>();
    const size_t floats = count == params ? static_cast<size_t>(params) : 0;
    std::vector<uint8_t> record(4 + 4 * floats);
    std::memcpy(record.data(), &count, 4);
    const std::vector<uint8_t> values = input.ConsumeBytes<uint8_t>(4 * floats);
    if (!values.empty()) std::memcpy(record.data() + 4, values.data(), values.size());
    const intptr_t answer =
        host.dispatch(vst::effVendorSpecific, mpc::kDescriptorRequest, mpc::kSetPlainValues, record.data());
    if (answer != (count == params ? params : 0))
        fail("bulk set of %d values answered %ld", count, static_cast<long>(answer));
}

void bulkGet(FuzzHost& host) {
    std::vector<float> values(static_cast<size_t>(host.effect()->numParams));
    if (host.dispatch(vst::effVendorSpecific, mpc::kDescriptorRequest, mpc::kGetPlainValues, values.data()) !=
        host.effect()->numParams)
        fail("bulk get answered a different count");
    for (const float value : values)
        if (!std::isfinite(value)) fail("bulk get gave a value that is not finite");
}

void mpeRequest(FuzzHost& host, FuzzedDataProvider& input) {
    const intptr_t subCommand = input.ConsumeIntegralInRange<intptr_t>(0, 3);
    std::vector<uint8_t> record(kMpeRecordBytes);
    const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(kMpeRecordBytes);
    if (!bytes.empty()) std::memcpy(record.data(), bytes.data(), bytes.size());
    // Mostly a record that says its true size; the plug-in must refuse a smaller one.
    if (input.ConsumeBool()) {
        const int32_t size = kMpeRecordBytes;
        std::memcpy(record.data(), &size, 4);
    }
    const intptr_t answer = host.dispatch(vst::effVendorSpecific, mpc::kMpeRequest, subCommand, record.data());
    if (answer == 1 && subCommand == 1) {
        const int32_t first = field(record, 16);
        const int32_t last = field(record, 20);
        const int32_t bend = field(record, 24);
        if (field(record, 4) != 1 || first < 0 || last > 15 || first > last || bend < 0 || bend > 96)
            fail("MPE read gave channels %d..%d, bend %d", first, last, bend);
    }
}

}  // namespace
}  // namespace spoolcraft::test

// The entry point stands outside, where the C runtime and the loader look for it.
using namespace spoolcraft::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // One instance for every input, back in a new instance's state before each (ReusedHost):
    // a new instance per input took most of the time.
    static ReusedHost reused;
    FuzzHost& host = reused.fresh();
    // A bounded session. These requests reach nothing but the parameter values, and one bulk
    // set reaches any of them, so sixteen requests find what longer sessions would (and each
    // request costs a check of every parameter).
    for (int request = 0; request < 16 && input.remaining_bytes() > 0; ++request) {
        switch (input.ConsumeIntegralInRange(0, 4)) {
            case 0: bulkSet(host, input); break;
            case 1: bulkGet(host); break;
            case 2: mpeRequest(host, input); break;
            case 3: {
                // The descriptor takes nothing from the host and is made of the parameter
                // layout and the factory programs, which no request changes: its text is
                // the same for every input. Asked the first time an input picks it in the
                // process (the slowest request: a third of the time when asked per input).
                static bool descriptorAsked = false;
                if (descriptorAsked) break;
                descriptorAsked = true;
                const char* descriptor = nullptr;
                const intptr_t length =
                    host.dispatch(vst::effVendorSpecific, mpc::kDescriptorRequest, mpc::kGetDescriptor, &descriptor);
                if (length <= 0 || !descriptor || std::strlen(descriptor) != static_cast<size_t>(length))
                    fail("descriptor of %ld bytes", static_cast<long>(length));
                break;
            }
            default:
                // Any request code and sub-command, with a zeroed record large enough for
                // every record the requests define.
                std::vector<uint8_t> zeros(4 + 4 * static_cast<size_t>(host.effect()->numParams) + kMpeRecordBytes);
                host.dispatch(vst::effVendorSpecific, input.ConsumeIntegral<int32_t>(),
                              input.ConsumeIntegral<int32_t>(), input.ConsumeBool() ? zeros.data() : nullptr);
                break;
        }
        host.checkParameters();
    }
    std::vector<uint8_t> chunk = host.chunk();
    if (host.dispatch(vst::effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data()) != 1 ||
        host.chunk() != chunk)
        fail("the state after the requests does not round-trip");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spoolcraft::test::fuzz::useTemporaryPluginFolder();
    return 0;
}
