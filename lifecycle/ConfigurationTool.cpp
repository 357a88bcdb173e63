// kelbo2_updateConfiguration starts the configuration tool beside the plug-in
// and hands the configuration text back.
#include <memory>
#include <string>

#include "interface/Conversions.h"
#include "interface/StatusFrame.h"
#include "runtime/Exception.h"
#include "values/StringHandle.h"
#include "interface/kelbo2.h"
#include "platform/Platform.h"

namespace {

constexpr const char* kToolFileName = "OrvidAccess.Config.exe";

// The tool is taken from the plug-in's own directory only, never from the
// host's directory, the current one or the search path.
std::string ToolPath() {
    const std::string ownPath = platform::OwnModulePath();
    if (ownPath.empty()) throw runtime::FileNotFoundException(runtime::String(u"The plug-in's own file is unknown."));
    return platform::JoinPath(platform::DirectoryOf(ownPath), kToolFileName);
}

}  // namespace

extern "C" {

KELBO2_API kelbo2_status_enum KELBO2_CALL
kelbo2_updateConfiguration(const char* szConfiguration, kelbo2_string_struct** phNewConfiguration) KELBO2_NOEXCEPT {
    if (szConfiguration == nullptr || phNewConfiguration == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    return kelbo::StatusFrame([&] {
        // The result is made before the start, so that once the tool runs
        // nothing is left that could fail.
        std::unique_ptr<kelbo::BasicString> pNewConfiguration = kelbo::NewStringFromText(szConfiguration);
        // The tool sees the text as the runtime decodes it (ill-formed bytes
        // become U+FFFD), as its single argument: no shell, no quoting.
        const std::string argument =
            kelbo::ManagedStringToBasicString(kelbo::BasicStringToManagedString(*pNewConfiguration));
        if (!platform::StartProcess(ToolPath(), argument, nullptr)) return KELBO2_STATUS_ERROR;
        *phNewConfiguration = kelbo::ToHandle(pNewConfiguration.release());
        return KELBO2_STATUS_OK;
    });
}

}  // extern "C"
