// The module's record of the failures it raises.  A call of a connection,
// node or tag that ends in an exception writes the call and the reason to the
// connection's log at the error level, then lets the exception go on
// unchanged: the host sees only a status, and the log is where it can learn
// why.
#pragma once

#include <exception>
#include <memory>

#include "adapter/LogWriter.h"
#include "adapter/StoreGuard.h"

namespace historian {

// Writes "call: The call failed: reason" at the error level; a null log (the
// connection is disposed) or a log that cannot be written is passed over.
void LogFailure(LogWriter* pLog, const char16_t* call, const char* reason) noexcept;

// Runs `work` and gives back what it returns; an exception it raises is
// logged and raised again.  The log is held for the call, so that a Dispose
// on another thread cannot close it under the call.
template <class Work>
decltype(auto) Logged(const std::shared_ptr<LogWriter>& hLog, const char16_t* call, Work&& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        LogFailure(hLog.get(), call, e.what());
        throw;
    }
}

// The same for the calls of a connection's objects: the log is asked of the
// guard only when the call fails, and held while the failure is written.  A
// call that succeeds, nearly every call, takes no reference to the log; a
// call whose connection is disposed while it runs finds no log to write to.
template <class Work>
decltype(auto) Logged(const StoreGuard& guard, const char16_t* call, Work&& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        LogFailure(guard.FailureLog().get(), call, e.what());
        throw;
    }
}

}  // namespace historian
