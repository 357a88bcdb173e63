// What the fuzzers that open connections share: the historian module linked
// into the program and registered under its full name, so that the plug-in's
// exported functions open historian files without loading a module file, and
// a scratch file for each input.
#pragma once

#include <string>

namespace fuzz {

// Registers the module once; later calls do nothing.
void RegisterHistorianModule();

// A path in a directory of this process's own, the same for a name at every
// call.
std::string ScratchFile(const char* szName);

}  // namespace fuzz
