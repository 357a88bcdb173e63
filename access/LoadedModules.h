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

// Asked for a module that is not loaded yet, with the full display name
// requested; answers the module it found (and has added to the list) or null.
// Must not throw.
using ModuleResolveHandler = const ModuleDescriptor* (*)(const std::string& requestedName);

// Sets the handler that ResolveModule asks when the list holds no module of
// the requested name, as a runtime's assembly-resolve event takes a handler;
// null removes it.  The plug-in's lifecycle sets it when it is initialized.
void SetModuleResolveHandler(ModuleResolveHandler handler) noexcept;

// The module for a request given as a full display name: the loaded module of
// exactly that name, else whatever the resolve handler finds, else null.
const ModuleDescriptor* ResolveModule(const std::string& requestedName);

}  // namespace orvid
