// The module's backends, and the one place where a configuration chooses
// among them: the module's entry and the configuration tool both open a
// configuration here, so that what a build holds and what it refuses is the
// same for both.
#pragma once

#include <string>

#include "access/IConnection.h"
#include "access/ModuleBoundary.h"
#include "runtime/String.h"

namespace historian {

// The module's description: its full name and the factory of its
// connection, OpenConnection.  The module file exports it; a program that
// links the module in (the fuzzers) registers it with the plug-in's module
// list.
const orvid::ModuleDescriptor& HistorianModule() noexcept;

// The connection of the backend that the configuration's Backend key
// chooses, opened with the whole text.  A backend this build lacks is
// refused with NotSupportedException ("This build has no PostgreSQL
// backend."), logged as every failed open is.
runtime::Ref<orvid::IConnection> OpenConnection(const runtime::String& configuration);

// What the connection reached, in one line for the configuration tool:
// "PostgreSQL database 'plant' on host:port (a primary)", "scenario", or for
// a historian file "historian FILE".
std::string Describe(orvid::IConnection& rConnection);

}  // namespace historian
