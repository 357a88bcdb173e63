// Reads an access library module's entry point as the plug-in does.  It is
// compiled on its own, as the one part of kelbo2 that sees the module
// boundary's declarations, so the rest sees only what a host sees.
#pragma once

#include <string>

namespace kelbo2cli {

// What the module declares at its entry point, or why it could not be read.
struct ModuleInfo {
    bool present = false;  // whether the file is there
    bool loaded = false;   // whether it loads and describes a module this plug-in reads
    std::string problem;   // what is wrong with a present file
    std::string fullName;  // the module's display name
    unsigned int interfaceVersion = 0;
    unsigned int expectedVersion = 0;  // the boundary version this build reads
};

// Loads the module file at `path` and reads what its entry point declares.
ModuleInfo InspectModuleFile(const std::string& path);

}  // namespace kelbo2cli
