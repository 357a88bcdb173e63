/*
 * Maps type names to value types and back, and boxes stored or computed numbers by the tag's type.
 * BoxColumn serves values straight from a row, BoxNumber those already held as a double; both
 * narrow float tags through ToSingle, so the two paths agree at the edges of the range.
 */
#include "adapter/TagValue.h"

#include <limits>
#include <string>

#include "runtime/Exception.h"

namespace historian {

namespace {

// Beyond the single-precision range a value becomes an infinity of its sign;
// spelled out so that no conversion ever leaves the range of float.
float ToSingle(double value) noexcept {
    constexpr double kMax = std::numeric_limits<float>::max();
    // The largest float is about 3.4e38, so 1e39 becomes infinity and -1e39 negative infinity. NaN
    // fails both comparisons and passes through the cast as NaN.
    if (value > kMax) return std::numeric_limits<float>::infinity();
    if (value < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace

// The match is exact and case-sensitive: "Float" raises.
TagValueType ParseTagValueType(std::string_view name) {
    if (name == "float") return TagValueType::Float;
    if (name == "double") return TagValueType::Double;
    if (name == "string") return TagValueType::String;
    if (name == "integer") return TagValueType::Integer;
    throw runtime::IOException(runtime::String::FromUtf8("The historian file names an unknown value type '" +
                                                         std::string(name) + "'."));
}

const char* TagValueTypeName(TagValueType type) noexcept {
    switch (type) {
    case TagValueType::Float: return "float";
    case TagValueType::Double: return "double";
    case TagValueType::String: return "string";
    case TagValueType::Integer: return "integer";
    }
    return "double";
}

runtime::Object BoxColumn(const Statement& statement, int column, TagValueType type) {
    switch (type) {
    case TagValueType::Float: return runtime::Object::BoxSingle(ToSingle(statement.ColumnDouble(column)));
    case TagValueType::Double: return runtime::Object::BoxDouble(statement.ColumnDouble(column));
    case TagValueType::Integer:
        // Read as a 64-bit integer first, then rounded to the nearest double: 9007199254740993
        // (2^53 + 1) becomes 9007199254740992.
        return runtime::Object::BoxDouble(static_cast<double>(statement.ColumnInt64(column)));
    case TagValueType::String: return runtime::Object::BoxString(runtime::String::FromUtf8(statement.ColumnText(column)));
    }
    return runtime::Object();
}

runtime::Object BoxNumber(double value, TagValueType type) noexcept {
    // Narrowing happens only here, after the caller has computed in double precision; every other
    // type is boxed as Double.
    if (type == TagValueType::Float) return runtime::Object::BoxSingle(ToSingle(value));
    return runtime::Object::BoxDouble(value);
}

}  // namespace historian
