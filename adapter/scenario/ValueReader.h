// Reads the scalar values of a scenario file: times, durations, values of a
// tag's type and runtime values of any type.  Each failure names the place in
// the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>

#include "runtime/Object.h"
#include "adapter/scenario/JsonDocument.h"
#include "adapter/scenario/Series.h"

namespace historian::scenario {

class ValueReader {
public:
    explicit ValueReader(const JsonDocument& document) noexcept : m_rDocument(document) {}

    // "YYYY-MM-DDThh:mm:ss[.fff][Z]", UTC: Unix milliseconds.
    std::int64_t Time(const JsonCursor& cursor) const;
    // A positive number of seconds, to the millisecond: milliseconds, at most
    // `maximum`.
    std::int64_t Duration(const JsonCursor& cursor, std::int64_t maximum) const;
    // A whole number from `minimum` to `maximum`.
    std::int64_t Count(const JsonCursor& cursor, std::int64_t minimum,
                       std::int64_t maximum = std::numeric_limits<std::int64_t>::max()) const;
    bool Flag(const JsonCursor& cursor) const;
    const std::string& Text(const JsonCursor& cursor) const;
    double Number(const JsonCursor& cursor) const;
    // A value of the tag's type: a number for float and double, an integral
    // number for integer, a text for string.
    TypedPoint TagValue(const JsonCursor& cursor, ValueType type) const;
    // null, a text (String), a number (Double), or an object of one member
    // that names the runtime type: {"Int32": 7}, {"Int64": 7}, {"Single": 1.5},
    // {"Double": 1.5}, {"Boolean": true}, {"String": "x"},
    // {"Decimal": "-12.50"}, {"DateTime": "2026-12-01T00:00:00Z"},
    // {"Array": [...runtime values...]}.  Arrays nest at most
    // kMaxArrayDepth deep: the runtime frees a nested array by recursion.
    runtime::Object RuntimeValue(const JsonCursor& cursor) const;

    static constexpr std::size_t kMaxArrayDepth = 100;

    const JsonDocument& Document() const noexcept { return m_rDocument; }

private:
    // A runtime value other than an array; for {"Array": list}, a null
    // object, and the cursor of the list, kept in `rCursors`, in *ppList.
    runtime::Object OneRuntimeValue(const JsonCursor& cursor, std::deque<JsonCursor>& rCursors,
                                    const JsonCursor** ppList) const;
    runtime::Object TypedRuntimeValue(const JsonCursor& cursor, const std::string& type) const;

    const JsonDocument& m_rDocument;
};

}  // namespace historian::scenario
