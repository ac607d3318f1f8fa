// Construction, destruction and the default virtual operations of the framework base.
#include "framework/Plugin.h"

namespace mpc {

Plugin::Plugin() = default;

// Members release themselves: value cells, texts, buffers, programs and parameters.
Plugin::~Plugin() = default;

void Plugin::prepare(double, int) {}
void Plugin::reset() {}
float Plugin::outputGain() { return 1.0f; }
void Plugin::parameterChanged(int, float) {}
void Plugin::getExtraState(std::vector<uint8_t>&) {}
void Plugin::setExtraState(const uint8_t*, uint32_t) {}
bool Plugin::formatParameter(int, std::string&, float) { return false; }

}  // namespace mpc
