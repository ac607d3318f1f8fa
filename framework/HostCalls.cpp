// Every call the plug-in makes back into the host goes through here.
#include "framework/Plugin.h"

namespace mpc {

// The host is called only once the record exists: before that the instance has no
// identity the host could use.
intptr_t Plugin::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (!hostCallback || !effect) return 0;
    return hostCallback(effect, opcode, index, value, ptr, opt);
}

}  // namespace mpc
