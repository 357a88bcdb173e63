// The module's record of the failures it raises.  A call of a connection,
// node or tag that ends in an exception writes the call and the reason to the
// connection's log at the error level, then lets the exception go on
// unchanged: the host sees only a status, and the log is where it can learn
// why.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "adapter/core/LogWriter.h"
#include "adapter/core/TreeStore.h"

namespace historian {

// Writes "call: The call failed: reason" at the error level; a null log (the
// connection is disposed) or a log that cannot be written is passed over.
void LogFailure(LogWriter* pLog, const char16_t* call, const char* reason) noexcept;

// Writes "call: The connection cannot be opened: reason" to the log that the
// configuration names; when that log cannot be written, to standard error with
// the reason why (LogWriter::WriteOnce).  Best effort only: the exception that
// follows is the real report.
void LogOpenFailure(const runtime::String& configuration, const char16_t* call, const std::string& reason) noexcept;

// Runs `work` and gives back what it returns; an exception it raises is
// logged to the log that `logOf()` gives then, and raised again.  The log is
// asked for only when the call fails, nearly never, and held while the
// failure is written, so that a Dispose on another thread cannot close it
// under the write; a call whose connection was disposed while it ran finds
// no log to write to.
template <class LogOf, class Work>
decltype(auto) LoggedTo(LogOf&& logOf, const char16_t* call, Work&& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        const std::shared_ptr<LogWriter> hLog = logOf();
        LogFailure(hLog.get(), call, e.what());
        throw;
    }
}

// The same for the calls of a connection and of the objects it hands out.
template <class Work>
decltype(auto) Logged(const TreeStore& store, const char16_t* call, Work&& work) {
    return LoggedTo([&store] { return store.FailureLog(); }, call, std::forward<Work>(work));
}

}  // namespace historian
