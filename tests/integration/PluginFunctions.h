// The plug-in loaded from its file, as a host loads it, with every one of its
// exported functions resolved by name.
#pragma once

#include <string>

#include "kelbo2.h"

namespace endtoend {

struct PluginFunctions {
#define KELBO2_POINTER(name) decltype(&kelbo2_##name) name = nullptr;
    KELBO2_FOR_EACH_FUNCTION(KELBO2_POINTER)
#undef KELBO2_POINTER
    int resolved = 0;  // how many of the names were found
};

// Loads $KELBO_PLUGIN_DIR/OrvidAccess.Kelbo.so once per process and resolves
// every function; a name that is missing stays null.  Throws
// std::runtime_error when the file cannot be loaded.
const PluginFunctions& Plugin();

// The directory that holds the plug-in and the modules beside it.
std::string PluginDirectory();

// Throws std::runtime_error naming the call when the status is not OK.
void Require(kelbo2_status_enum status, const char* call);

}  // namespace endtoend
