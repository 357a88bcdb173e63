// The modules loaded into the process, in the order they were loaded, each
// with the full display name it declares.  A module stays loaded for the life
// of the process.
#pragma once

#include <string>

#include "access/ModuleBoundary.h"

namespace orvid {

// The loaded module whose full name equals `fullName` exactly
// (case-sensitive, whole text), or null.
const ModuleDescriptor* FindLoadedModule(const std::string& fullName);

// Adds a module to the list; a module already in it is not added again.  The
// descriptor must live as long as the process.
// A module that is linked into the program rather than loaded from a file
// (the tests' scripted access library) registers itself the same way.
void AddLoadedModule(const ModuleDescriptor* pModule);

// Takes a module out of the list again; only for tests that register their own.
void RemoveLoadedModule(const ModuleDescriptor* pModule);

}  // namespace orvid
