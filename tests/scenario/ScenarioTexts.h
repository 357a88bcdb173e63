// Scenario texts too large to write out: a chain of nodes one below the
// other, and runtime arrays one inside the other.
#pragma once

#include <cstddef>
#include <string>

namespace scenariotest {

// A scenario whose nodes form one chain n1/n2/.../n<depth>.  The members
// `top` follow the name of n1, the members `bottom` the name of the deepest
// node (each text starts with its comma), and `extra` follows the scenario's
// nodes.
std::string ChainScenario(int depth, const std::string& top, const std::string& bottom, const std::string& extra);

// "n<from>/n<from + 1>/.../n<to>".
std::string ChainPath(int from, int to);

// `depth` runtime arrays, each the only element of the one around it, with
// `inner` in the innermost.
std::string NestedArrays(std::size_t depth, const std::string& inner);

}  // namespace scenariotest
