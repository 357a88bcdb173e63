// The historian module's description: its full name and the factory of its
// connection.  The module file exports it; a program that links the
// historian in (the fuzzers) registers it with the plug-in's module list.
#pragma once

#include "access/ModuleBoundary.h"

namespace historian {

const orvid::ModuleDescriptor& HistorianModule() noexcept;

}  // namespace historian
