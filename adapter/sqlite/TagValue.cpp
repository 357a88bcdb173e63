#include "adapter/sqlite/TagValue.h"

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

bool ReadNumber(const Statement& statement, int column, double& rValue) {
    const ColumnKind kind = statement.KindOf(column);
    if (kind != ColumnKind::Integer && kind != ColumnKind::Real) return false;
    rValue = statement.ColumnDouble(column);
    return true;
}

runtime::Object BoxColumn(const Statement& statement, int column, TagValueType type) {
    const ColumnKind kind = statement.KindOf(column);
    switch (type) {
    case TagValueType::Float:
    case TagValueType::Double: {
        double number = 0;
        return ReadNumber(statement, column, number) ? BoxNumber(number, type) : runtime::Object();
    }
    case TagValueType::Integer:
        return kind == ColumnKind::Integer
                   ? runtime::Object::BoxDouble(static_cast<double>(statement.ColumnInt64(column)))
                   : runtime::Object();
    case TagValueType::String:
        return kind == ColumnKind::Text ? runtime::Object::BoxString(runtime::String::FromUtf8(statement.ColumnText(column)))
                                        : runtime::Object();
    }
    return runtime::Object();
}

}  // namespace historian
