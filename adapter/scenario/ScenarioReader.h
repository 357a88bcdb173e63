// Reads a scenario file into its model.  The format is described in
// scenarios/README.md.  Every member of every object is checked: a key the
// format does not know is refused, as is a value of the wrong kind, and each
// message names the line and column it is about.
#pragma once

#include <memory>
#include <string>

#include "adapter/scenario/ScenarioModel.h"

namespace historian::scenario {

// `name` is how messages call the text (the file's path).  Throws
// FormatException for a text that is not a valid scenario.
std::unique_ptr<const ScenarioModel> ReadScenario(std::string text, const std::string& name);

// Throws FileNotFoundException when the file cannot be read, and what
// ReadScenario throws.
std::unique_ptr<const ScenarioModel> LoadScenario(const std::string& path);

// Both throw OutOfMemoryException, through this, when memory runs out while
// they read: a scenario is read whole, so a large one may not fit.
[[noreturn]] void ThrowOutOfMemory(const std::string& name);

}  // namespace historian::scenario
