// Finding the access library's modules: the plug-in's stand-in for the
// runtime's assembly-resolve event.  kelbo2_initialize registers the resolver
// and kelbo2_uninitialize removes a registration; while at least one is left,
// a module that is not loaded yet is loaded from the plug-in's own directory.
#pragma once

#include <string>

#include "access/ModuleBoundary.h"

namespace kelbo {

// Registration of the resolver.  Each kelbo2_initialize adds one, each
// kelbo2_uninitialize takes one away, never below none.  Thread-safe.
void RegisterResolver() noexcept;
void UnregisterResolver() noexcept;
bool IsResolverRegistered() noexcept;

// The file that a request names: its simple name (the text before the first
// comma, without surrounding blanks) followed by ".dll".  Empty when the
// request names no file: an empty simple name, or one holding a path
// separator, a drive or stream colon, ".." or a zero byte, since the file must
// lie in the plug-in's directory itself.
std::string ModuleFileName(const std::string& requestedName);

// The module for a request, given as a full display name
// ("OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null"):
//   1. a module already loaded under exactly that full name (case-sensitive,
//      whole text) is reused, registered or not;
//   2. otherwise, while the resolver is registered, the file ModuleFileName
//      names is loaded from the plug-in's own directory and nowhere else,
//      whatever version it declares, and added to the loaded modules under
//      the full name it declares.
// Null when there is no such module: no registration, no file, a file that is
// no module or one built for another boundary version.
const orvid::ModuleDescriptor* ResolveModule(const std::string& requestedName);

}  // namespace kelbo
