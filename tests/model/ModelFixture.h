// Helpers for the tree tests: read what the host sees through the exported
// functions only.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/TestPlatform.h"
#include "kelbo2.h"

namespace modeltest {

// The bytes of a string handle, copied out as a host does; frees the handle.
std::string TakeString(kelbo2_string_struct* hString);

std::string NodeName(kelbo2_node_struct* hNode);
std::string TagName(kelbo2_tag_struct* hTag);

// The tree as the host walks it: each node as name{children}[tags], siblings
// separated by spaces, the braces left out for a node without children:
// "A{A1[t] A2[]}[t1 t2] B[]".
std::string DescribeTree(kelbo2_connection_struct* hConnection);

// Marker values that a failing call must leave in the caller's variables.
constexpr unsigned int kCountMarker = 0xDEADBEEFu;
constexpr kelbo2_long kTimeMarker = 123456789;
template <class Handle>
Handle* HandleMarker() {
    return reinterpret_cast<Handle*>(static_cast<std::uintptr_t>(0x5A5A5A50u));
}

// Pins the process's time zone for the life of the object.  A Windows
// program cannot pin it: there the guard holds only where the system's zone
// follows the rule, and a test skips otherwise.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* szZone) : m_pin(szZone) {}
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

    bool Pinned() const { return m_pin.Pinned(); }
    const std::string& Reason() const { return m_pin.Reason(); }

private:
    testplatform::ZonePin m_pin;
};

}  // namespace modeltest
