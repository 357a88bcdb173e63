// The value types of historian tags and how a stored value becomes a runtime
// box: float as Single, double as Double, string as String, and integer as
// Double too (exact up to 2^53), since a host takes numbers as floating-point
// cells and has no cell for a boxed integer.
#pragma once

#include <string_view>

#include "runtime/Object.h"
#include "adapter/sqlite/Statement.h"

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

// A stored value counts only when SQLite holds it in the storage class of its
// tag's type: an integer or a real for float and double tags, an integer for
// integer tags, a text for string tags.  Anything else (NULL, a text in a
// numeric tag, even "2.5", a number in a string tag, a real in an integer
// tag, a blob) is no value: the slot stays empty rather than showing a number
// or text that the file does not hold.

// The box for the value in `column` of the current row, or an empty slot.
runtime::Object BoxColumn(const Statement& statement, int column, TagValueType type);

// The number in `column` for a float or double tag; false when there is none.
bool ReadNumber(const Statement& statement, int column, double& rValue);

// The box for a number computed for a float or double tag: a float tag's value
// is rounded to the nearest single, as IEEE 754 conversion does (beyond the
// single range an infinity of its sign, a NaN stays a NaN).
inline runtime::Object BoxNumber(double value, TagValueType type) noexcept {
    if (type == TagValueType::Float) return runtime::Object::BoxSingle(static_cast<float>(value));
    return runtime::Object::BoxDouble(value);
}

}  // namespace historian
