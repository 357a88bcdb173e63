// What building the tree shares between a node's own loops and the frames
// that build its children: the log source, the indexed messages and the
// room reserved for a count the access library reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Exception.h"
#include "runtime/String.h"

namespace kelbo {
namespace tree {

inline const char16_t* const kNodeSource = u"Node::Node";

// A negative count is refused like a negative capacity, which fails the
// node's guard.
template <class T>
void Reserve(std::vector<T>& rvec, std::int32_t count) {
    if (count < 0) {
        throw runtime::ArgumentOutOfRangeException(
            runtime::String(u"Non-negative number required. Parameter name: capacity"));
    }
    rvec.reserve(static_cast<std::size_t>(count));
}

// "Error: {0}, NodeIndex: {1}" and "Error: {0}, TagIndex: {1}"; call only
// inside a catch block.
inline runtime::String IndexedMessage(const char16_t* szIndexName, std::int32_t index) {
    return u"Error: " + runtime::CurrentExceptionMessage() + u", " + runtime::String(szIndexName) + u": " +
           runtime::String::FromUtf8(std::to_string(index));
}

}  // namespace tree
}  // namespace kelbo
