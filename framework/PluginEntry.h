// Creation of one plug-in instance and its effect record, as the entry point hands it out.
#pragma once

#include "framework/VstAbi.h"

namespace mpc {

class Plugin;

using InstrumentFactory = Plugin* (*)();

// [any] the thread the host opens plug-ins on. A new instance of the instrument the
// factory makes, with its effect record: the entry point passes the plug-in's own factory,
// tests pass their own instruments. Returns null when the host refuses the version query
// or the instance cannot be made; never throws.
vst::AEffect* createEffect(vst::HostCallback hostCallback, InstrumentFactory factory) noexcept;

}  // namespace mpc
