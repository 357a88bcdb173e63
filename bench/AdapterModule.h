// The access library module beside the plug-in, loaded to be called directly:
// the benchmarks of the open tell the module's share from the plug-in's.
#pragma once

#include <string>

#include "access/ModuleBoundary.h"

namespace bench {

// The module in the plug-in's folder; it stays loaded.  Throws
// std::runtime_error when it cannot be loaded or offers no connection.
const orvid::ModuleDescriptor& AdapterModule(const std::string& pluginPath);

}  // namespace bench
