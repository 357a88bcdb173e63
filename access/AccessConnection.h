// The one place where the bridge obtains the access library's connection.
#pragma once

#include "runtime/Ref.h"
#include "runtime/String.h"
#include "access/IConnection.h"

namespace orvid {

// The full display name of the module that provides connections.
extern const char* const kAdapterModuleName;  // "OrvidAccess.Adapter, Version=1.2.1.7, ..."

// Constructs the access library's connection with the configuration text, as
// the adapter module's factory does.  The module is found by ResolveModule:
// reused when already loaded under its full name, else asked of the resolve
// handler that the plug-in's initialization set.  Throws a runtime
// exception when there is no module or the connection cannot be made.
runtime::Ref<IConnection> CreateAccessConnection(const runtime::String& configuration);

}  // namespace orvid
