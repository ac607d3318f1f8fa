// Registration of the instrument's parameter table.
#pragma once

#include "framework/Plugin.h"

namespace spoolcraft {

// Registers the 57 parameters in index order (instrument constructor only).
void registerParameterTable(mpc::Plugin& plugin);

}  // namespace spoolcraft
