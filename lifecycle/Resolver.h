// Finding the access library's modules: the handler of the plug-in's stand-in
// for the runtime's assembly-resolve event.  kelbo2_initialize registers the
// resolver, setting it as access's resolve handler, and kelbo2_uninitialize
// removes a registration; while at least one is left, a module that is not
// loaded yet is loaded from the plug-in's own directory.
#pragma once

#include <string>

#include "access/LoadedModules.h"

namespace kelbo {

// Registration of the resolver.  Each kelbo2_initialize adds one, each
// kelbo2_uninitialize takes one away, never below none.  Thread-safe.  The
// handler stays set once the first registration set it and does its work only
// while a registration is left, so that registrations racing on several
// threads can never leave it unset while one is counted.
void RegisterResolver() noexcept;
void UnregisterResolver() noexcept;
bool IsResolverRegistered() noexcept;

// The file that a request names: its simple name (the text before the first
// comma, without surrounding blanks) followed by ".dll".  Empty when the
// request names no file: an empty simple name, or one holding a path
// separator, a drive or stream colon, ".." or a zero byte, since the file must
// lie in the plug-in's directory itself.
std::string ModuleFileName(const std::string& requestedName);

// The resolve handler: while the resolver is registered, loads the file that
// ModuleFileName names from the plug-in's own directory and nowhere else,
// whatever version it declares, and adds it to the loaded modules under the
// full name it declares.  Null when there is no such module: no
// registration, no file, a file that is no module or one built for another
// boundary version.  A module already loaded under the requested full name
// never reaches it (orvid::ResolveModule answers that first).
const orvid::ModuleDescriptor* ResolveModuleBesidePlugin(const std::string& requestedName) noexcept;

}  // namespace kelbo
