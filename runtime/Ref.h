// A strong reference to a runtime object: shared ownership that keeps the
// object alive for as long as any holder keeps its reference.
#pragma once

#include <memory>

namespace runtime {

template <class T>
using Ref = std::shared_ptr<T>;

// Makes a new runtime object and returns the first reference to it.
template <class T, class... Args>
Ref<T> New(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

// Something that holds resources to be released once, before the last
// reference goes (the access library's connection).
class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void Dispose() = 0;
};

}  // namespace runtime
