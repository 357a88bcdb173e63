#include "tools/kelbo2/Environment.h"

#include <cstdlib>

#if defined(_WIN32)
#include "platform/windows/WideText.h"
#endif

namespace kelbo2cli {

std::optional<std::string> EnvironmentValue(const char* name) {
#if defined(_WIN32)
    // The narrow environment is in the ANSI code page; the wide one holds
    // every path.
    const wchar_t* value = _wgetenv(platform::Widen(name).c_str());
    if (value == nullptr || *value == L'\0') return std::nullopt;
    return platform::Narrow(value);
#else
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
#endif
}

}  // namespace kelbo2cli
