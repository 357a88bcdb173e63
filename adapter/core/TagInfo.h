// What every backend knows of a tag once the tree is read: its id, the type
// of its values and whether it holds its value between samples, and how a
// number of that type becomes a runtime box.  Integers are boxed as Double
// (exact up to 2^53), since a host takes numbers as floating-point cells and
// has no cell for a boxed integer.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/Object.h"

namespace historian {

enum class TagValueType { Float, Double, String, Integer };

struct TagInfo {
    std::int64_t id = 0;
    TagValueType type = TagValueType::Double;
    bool step = false;
};

// The tags of one read, in the order of its slots.
using TagList = std::vector<const TagInfo*>;

// The type by its stored name ("float", "double", "string", "integer");
// throws IOException for any other name.
TagValueType ParseTagValueType(std::string_view name);
// The name the backends store.
const char* TagValueTypeName(TagValueType type) noexcept;

// Whether values between two samples are interpolated rather than held: only
// float and double tags without the step flag.
inline bool IsInterpolated(TagValueType type, bool step) noexcept {
    return !step && (type == TagValueType::Float || type == TagValueType::Double);
}

// The box for a number computed for a float or double tag: a float tag's value
// is rounded to the nearest single, as IEEE 754 conversion does (beyond the
// single range an infinity of its sign, a NaN stays a NaN).
inline runtime::Object BoxNumber(double value, TagValueType type) noexcept {
    if (type == TagValueType::Float) return runtime::Object::BoxSingle(static_cast<float>(value));
    return runtime::Object::BoxDouble(value);
}

}  // namespace historian
