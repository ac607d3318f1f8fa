// Placeholder until the framework lands: refuses every host.
#include "framework/PluginEntry.h"

namespace mpc {

vst::AEffect* createEffect(vst::HostCallback) noexcept { return nullptr; }

}  // namespace mpc
