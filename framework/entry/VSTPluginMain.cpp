// The library's only exported symbol: the one place that names the instrument, whose
// factory it hands to the framework.
#include "framework/PluginEntry.h"
#include "instrument/Spoolcraft.h"

extern "C" __attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(vst::HostCallback hostCallback) {
    return mpc::createEffect(hostCallback, spoolcraft::createInstrument);
}

// The library carries its own C++ runtime, which sets aside an emergency buffer for
// exceptions when it is loaded. A host that unloads and reloads the library would lose
// that buffer each time, so it is handed back when the library is unloaded.
namespace __gnu_cxx {
void __freeres() noexcept;
}

__attribute__((destructor)) static void releaseRuntimeBuffers() { __gnu_cxx::__freeres(); }
