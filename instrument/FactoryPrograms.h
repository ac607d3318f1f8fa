// Registration of the factory programs.
#pragma once

#include "framework/Plugin.h"

namespace spoolcraft {

constexpr int kFactoryProgramCount = 36;

// Registers the factory programs; the parameter table must be registered first.
void registerFactoryPrograms(mpc::Plugin& plugin);

}  // namespace spoolcraft
