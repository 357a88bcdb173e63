// What the objects a connection hands out share with it: the answer to
// whether the connection is still open.
#pragma once

namespace historian {

class StoreGuard {
public:
    virtual ~StoreGuard() = default;
    // ObjectDisposedException once the connection is disposed.
    virtual void ThrowIfClosed() const = 0;
};

}  // namespace historian
