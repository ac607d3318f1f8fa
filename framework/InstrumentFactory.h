// The seam between the framework and the one instrument it hosts.
#pragma once

namespace mpc {

class Plugin;

// Defined by the instrument: a new instrument object on the heap. May throw.
Plugin* createInstrument();

}  // namespace mpc
