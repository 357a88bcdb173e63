#include "adapter/FailureLog.h"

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

}  // namespace historian
