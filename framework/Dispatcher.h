// The host's requests other than parameter get/set and audio processing.
#pragma once

#include <cstdint>

#include "framework/Plugin.h"

namespace mpc {

// Vendor-specific request codes of the workstation host.
constexpr int32_t kDescriptorRequest = vst::fourCharCode('M', 'P', 'c', 's');
constexpr int32_t kMpeRequest = vst::fourCharCode('M', 'P', 'E', 's');

// The sample rates taken from effSetSampleRate; any other rate is ignored and the stored one
// stays. The stages size their lines and filters from the rate: far outside what a device
// runs at, their designs end past Nyquist or their buffers past what memory holds.
constexpr float kMinSampleRateHz = 1000.0f;
constexpr float kMaxSampleRateHz = 768000.0f;

// Sub-commands of kDescriptorRequest.
constexpr intptr_t kGetDescriptor = 1;
constexpr intptr_t kSetPlainValues = 2;
constexpr intptr_t kGetPlainValues = 3;

// [control], except effProcessEvents: [audio], right before the block.
// Answers every opcode except effClose, which frees the instance and is handled by the
// entry trampoline. May throw (allocation); the trampoline catches.
intptr_t dispatch(Plugin& plugin, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

}  // namespace mpc
