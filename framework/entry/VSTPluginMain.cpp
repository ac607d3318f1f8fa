// The library's only exported symbol.
#include "framework/PluginEntry.h"

extern "C" __attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(vst::HostCallback hostCallback) {
    return mpc::createEffect(hostCallback);
}
