// The value types of historian tags and how a stored value becomes a runtime
// box: float as Single, double as Double, string as String, and integer as
// Double too (exact up to 2^53), since a host takes numbers as floating-point
// cells and has no cell for a boxed integer.
#pragma once

#include <string_view>

#include "runtime/Object.h"
#include "adapter/Statement.h"

namespace historian {

enum class TagValueType { Float, Double, String, Integer };

// The type named in the tags table; throws IOException for any other name.
TagValueType ParseTagValueType(std::string_view name);
// The name stored in the tags table.
const char* TagValueTypeName(TagValueType type) noexcept;

// Whether values between two samples are interpolated rather than held: only
// float and double tags without the step flag.
inline bool IsInterpolated(TagValueType type, bool step) noexcept {
    return !step && (type == TagValueType::Float || type == TagValueType::Double);
}

// The box for the value in `column` of the current row, converted to the tag's
// type whatever SQLite stored (a text of a numeric tag is read as a number).
runtime::Object BoxColumn(const Statement& statement, int column, TagValueType type);

// The box for a number computed for a float or double tag.
runtime::Object BoxNumber(double value, TagValueType type) noexcept;

}  // namespace historian
