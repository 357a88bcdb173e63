// kelbo2_updateConfiguration starts the configuration tool beside the plug-in
// and hands the configuration text back.
#include <cctype>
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

// Whether a configuration may hold a password: "password" in any case, its
// letters also percent-escaped as a URI's query may spell them, or a URI with
// a user part ("postgresql://user:secret@host").  Erring on the safe side
// costs nothing: such a text only takes the other channel to the tool.
bool MayHoldSecret(const std::string& text) {
    std::string lower;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            c = static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::size_t scheme = lower.find("://");
    return lower.find("password") != std::string::npos ||
           (scheme != std::string::npos && lower.find('@', scheme) != std::string::npos);
}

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
        // become U+FFFD), as its single argument: no shell, no quoting.  Any
        // user of the machine can read a program's arguments, so a text that
        // may hold a password goes to the tool's standard input instead,
        // behind the argument "-" (as does the text "-" itself).
        const std::string text =
            kelbo::ManagedStringToBasicString(kelbo::BasicStringToManagedString(*pNewConfiguration));
        const bool secret = text == "-" || MayHoldSecret(text);
        if (!platform::StartProcess(ToolPath(), secret ? "-" : text, secret ? &text : nullptr, nullptr)) {
            return KELBO2_STATUS_ERROR;
        }
        *phNewConfiguration = kelbo::ToHandle(pNewConfiguration.release());
        return KELBO2_STATUS_OK;
    });
}

}  // extern "C"
