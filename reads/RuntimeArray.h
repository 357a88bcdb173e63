// Runtime arrays of the reads' own making whose slots are megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/Array.h"
#include "runtime/Ref.h"

namespace kelbo {

// Slots of uBytes for one large runtime array, in a mapping of their own
// whose pages are put in place at once: a read of many tags hands the access
// library arrays of megabytes, whose pages the heap would otherwise fault in
// one by one on every read and give back at every free.  A null pMemory for
// an array small enough for the heap.
runtime::SlotStorage MapSlots(std::size_t uBytes);

// A runtime array of `length` null elements, its slots mapped when large.
template <class T>
runtime::Ref<runtime::Array<T>> MakeRuntimeArray(std::int32_t length) {
    const runtime::SlotStorage storage = MapSlots(static_cast<std::size_t>(length) * sizeof(T));
    if (storage.pMemory == nullptr) return runtime::NewArray<T>(length);
    try {
        return std::make_shared<runtime::Array<T>>(length, storage);
    } catch (...) {
        // No array took the slots over.
        storage.pRelease(storage.pContext);
        throw;
    }
}

}  // namespace kelbo
