// What an access library module provides to the plug-in.
//
// A module is a shared library named by its simple name plus ".dll" on every
// platform (OrvidAccess.Adapter.dll), lying in the plug-in's own directory.  It
// exports one C function, ORVID_ACCESS_MODULE_ENTRY, which returns a
// description of the module that lives as long as the process:
//
//   - its full display name, e.g.
//     "OrvidAccess.Adapter, Version=1.2.1.7, Culture=neutral, PublicKeyToken=null";
//     a module already loaded under the identical full name is reused;
//   - a factory that constructs the module's connection from a configuration
//     string, or null for a module that offers no connection (a helper
//     library).  The factory reports every failure by a runtime exception
//     whose message says what is wrong, and leaves nothing open when it does.
//
// Module and plug-in share the runtime library, so strings, arrays, references
// and exceptions pass between them as they are.  A module is never unloaded.
#pragma once

#include <cstdint>

#include "runtime/Ref.h"
#include "runtime/String.h"
#include "access/IConnection.h"

namespace orvid {

// The version of this boundary; the plug-in refuses a module built for another.
constexpr std::uint32_t kModuleInterfaceVersion = 1;

struct ModuleDescriptor {
    std::uint32_t interfaceVersion;  // kModuleInterfaceVersion
    const char* fullName;            // UTF-8 display name
    runtime::Ref<IConnection> (*CreateConnection)(const runtime::String& configuration);
};

using ModuleEntryFunction = const ModuleDescriptor* (*)();

}  // namespace orvid

#define ORVID_ACCESS_MODULE_ENTRY "OrvidAccessModule"

#if defined(_WIN32)
#define ORVID_ACCESS_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define ORVID_ACCESS_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
