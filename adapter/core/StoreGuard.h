// What the objects a connection hands out share with it: the answer to
// whether the connection is still open, and the log their failures go to.
#pragma once

#include <memory>

#include "runtime/Exception.h"
#include "adapter/core/LogWriter.h"

namespace historian {

class StoreGuard {
public:
    virtual ~StoreGuard() = default;
    // ObjectDisposedException once the connection is disposed.
    virtual void ThrowIfClosed() const = 0;
    // The connection's log; null once it is disposed.
    virtual std::shared_ptr<LogWriter> FailureLog() const noexcept = 0;

protected:
    // What a disposed connection, and every object it handed out, raises.
    [[noreturn]] static void ThrowDisposed() {
        throw runtime::ObjectDisposedException(
            runtime::String(u"Cannot access a disposed object. Object name: 'OrvidAccess.Adapter.Connection'."));
    }
};

}  // namespace historian
