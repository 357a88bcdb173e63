/*
 * Maps a tag's value type to and from the lower-case name it is stored under. Both functions must
 * keep the same four spellings, or a name given by one is refused by the other.
 */
#include "adapter/core/TagInfo.h"

#include <limits>
#include <string>

#include "runtime/Exception.h"

namespace historian {

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "float tags rely on IEEE 754 conversion, which rounds to nearest");

TagValueType ParseTagValueType(std::string_view name) {
    if (name == "float") return TagValueType::Float;
    if (name == "double") return TagValueType::Double;
    if (name == "string") return TagValueType::String;
    if (name == "integer") return TagValueType::Integer;
    throw runtime::IOException(runtime::String::FromUtf8("The historian names an unknown value type '" +
                                                         std::string(name) + "'."));
}

const char* TagValueTypeName(TagValueType type) noexcept {
    switch (type) {
    case TagValueType::Float: return "float";
    case TagValueType::Double: return "double";
    case TagValueType::String: return "string";
    case TagValueType::Integer: return "integer";
    }
    // Reached only by a value that is none of the enumerators, for which the function must still
    // return a name.
    return "double";
}

}  // namespace historian
