// Environment variables in UTF-8, on every platform.
#pragma once

#include <optional>
#include <string>

namespace kelbo2cli {

// The variable's value; nullopt when it is not set or set to the empty text,
// which the tools this one follows treat alike.
std::optional<std::string> EnvironmentValue(const char* name);

}  // namespace kelbo2cli
