// What the framework itself costs per block, before the instrument renders anything.
#include <benchmark/benchmark.h>

#include "framework/Plugin.h"
#include "framework/PluginEntry.h"
#include "tests/support/PluginHost.h"

namespace spoolcraft::test {
namespace {

// Times one 128-frame block through the host with 0, 8 or 64 events, and separately the read of
// one logarithmic parameter. The instrument does no audio work, so the time measured is that of
// the host helper and the framework.
class SilentInstrument : public mpc::Plugin {
public:
    SilentInstrument() {
        isInstrument = true;
        numOutputs = 2;
        mpc::ParameterInfo cutoff;
        cutoff.min = 200.0f;
        cutoff.max = 20000.0f;
        cutoff.log = true;
        addParameter(cutoff);
    }
    // Using the event count keeps the compiler from dropping the read.
    void render(mpc::ProcessContext& context) override { benchmark::DoNotOptimize(context.numEvents); }
    static vst::AEffect* entry(vst::HostCallback callback) {
        return mpc::createEffect(callback, []() -> mpc::Plugin* { return new SilentInstrument(); });
    }
};

// A 128-frame block with the given number of events, delivered in reverse frame order.
void blockWithEvents(benchmark::State& state) {
    PluginHost host(&SilentInstrument::entry);
    host.setRecording(false);
    host.resume();
    host.reserveFrames(128);
    EventList list;
    const auto count = static_cast<int>(state.range(0));
    // Frames fall from 127, so eight events sit at 127 down to 120 and have to be put in order.
    for (int i = 0; i < count; ++i) list.add(noteOn(127 - i % 128, 60, 100));
    list.events();
    for (auto _ : state) {
        if (count > 0) host.sendEvents(list);
        host.processStereo(128);
    }
    // One item is one block, so the reported rate is blocks per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(blockWithEvents)->Arg(0)->Arg(8)->Arg(64);

void logParameterRead(benchmark::State& state) {
    SilentInstrument instrument;
    for (auto _ : state) benchmark::DoNotOptimize(instrument.getParameterValue(0));
}
BENCHMARK(logParameterRead);

}  // namespace
}  // namespace spoolcraft::test

BENCHMARK_MAIN();
