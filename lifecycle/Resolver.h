// Finding the access library's modules: the plug-in's stand-in for the
// runtime's assembly-resolve event.
#pragma once

#include <string>

#include "../access/ModuleBoundary.h"

namespace kelbo {

// Asks the resolver for the module with this full display name, as the runtime
// raises its resolve event: a module already loaded under the identical name
// is reused; otherwise, while the resolver is registered (kelbo2_initialize),
// the file named by the simple name plus ".dll" is loaded from the plug-in's
// own directory.  Null when there is no such module.
const access::ModuleDescriptor* ResolveModule(const std::string& requestedName);

}  // namespace kelbo
