#include "Resolver.h"

#include "../access/LoadedModules.h"

namespace kelbo {

// Loading from disk comes with the lifecycle; until then only modules that
// are already loaded are found.
const access::ModuleDescriptor* ResolveModule(const std::string& requestedName) {
    return access::FindLoadedModule(requestedName);
}

}  // namespace kelbo
