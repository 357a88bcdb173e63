// Configuration strings of the historian module: any text either parses or
// raises a runtime exception that names its fault; the log target is found in
// any text without failing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "adapter/Configuration.h"
#include "runtime/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(pData), size);
    const runtime::String configuration = runtime::String::FromUtf8(text);
    static_cast<void>(historian::Configuration::ParseLogTarget(configuration));
    try {
        const historian::Configuration parsed = historian::Configuration::Parse(configuration);
        if (parsed.databasePath.empty()) __builtin_trap();
    } catch (const runtime::Exception& e) {
        if (e.Message().IsEmpty()) __builtin_trap();
    }
    return 0;
}
