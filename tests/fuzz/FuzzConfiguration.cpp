// Configuration strings of the historian module: any text either parses (and
// then names the place its backend reads) or raises a runtime exception that
// names its fault; the log target and the backend are found in any text
// without failing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "adapter/core/Configuration.h"
#include "runtime/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(pData), size);
    const runtime::String configuration = runtime::String::FromUtf8(text);
    static_cast<void>(historian::Configuration::ParseLogTarget(configuration));
    const historian::Configuration::Backend peeked = historian::Configuration::ParseBackend(configuration);
    try {
        const historian::Configuration parsed = historian::Configuration::Parse(configuration);
        using Backend = historian::Configuration::Backend;
        if (parsed.backend != peeked) __builtin_trap();
        // Exactly the place key of the backend chosen.
        if (parsed.databasePath.empty() == (parsed.backend == Backend::Sqlite)) __builtin_trap();
        if (parsed.scenarioPath.empty() == (parsed.backend == Backend::Scenario)) __builtin_trap();
        if (parsed.connection.empty() == (parsed.backend == Backend::PostgreSQL)) __builtin_trap();
    } catch (const runtime::Exception& e) {
        if (e.Message().IsEmpty()) __builtin_trap();
    }
    return 0;
}
