/*
 * Writes why a call or an open failed to the log, and swallows its own errors so that they cannot
 * replace the exception being reported.
 */
#include "adapter/core/FailureLog.h"

#include "adapter/core/Configuration.h"

namespace historian {

void LogFailure(LogWriter* pLog, const char16_t* call, const char* reason) noexcept {
    if (pLog == nullptr) return;
    try {
        pLog->Write(runtime::String(call), runtime::String(u"The call failed: ") + runtime::String::FromUtf8(reason),
                    orvid::LogLevel::Error);
    } catch (...) {
        // The exception being raised is the real report.
    }
}

void LogOpenFailure(const runtime::String& configuration, const char16_t* call, const std::string& reason) noexcept {
    try {
        // The lenient reader is needed because the configuration text may itself be what failed to
        // parse.
        const Configuration target = Configuration::ParseLogTarget(configuration);
        LogWriter::WriteOnce(target.logPath, call,
                             runtime::String(u"The connection cannot be opened: ") + runtime::String::FromUtf8(reason));
    } catch (...) {
    }
}

}  // namespace historian
