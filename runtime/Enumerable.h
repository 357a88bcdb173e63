// The runtime's enumeration protocol: a collection hands out an enumerator,
// which is advanced with MoveNext, read with Current and disposed at the end.
#pragma once

#include "runtime/Ref.h"

namespace runtime {

template <class T>
class IEnumerator : public IDisposable {
public:
    // Advances to the next element; false when there is none.
    virtual bool MoveNext() = 0;
    // The element the enumerator stands on.
    virtual T Current() = 0;
};

template <class T>
class IEnumerable {
public:
    virtual ~IEnumerable() = default;
    virtual Ref<IEnumerator<T>> GetEnumerator() = 0;
};

}  // namespace runtime
