// One whole host session through the plug-in file, every call made while the
// fault points count: initialize, identity, strings, vectors, the open, the
// tree walk with names and update times, the four reads, batch lists and
// times, the current time, the close, uninitialize.  Each outcome is kept
// under a key that names what was asked (a node by its path of names, not
// its position), so that a session in which a node went missing can still be
// compared with a session without faults.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/integration/PluginFunctions.h"

namespace torture {

struct SessionResult {
    std::map<std::string, std::string> outcomes;  // what each OK call gave
    std::vector<std::string> faults;              // calls that answered a status they must not
    long errors = 0;                              // calls that answered ERROR
};

SessionResult RunSession(const endtoend::PluginFunctions& f, const std::string& configuration);

}  // namespace torture
