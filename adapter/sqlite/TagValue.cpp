/*
 * Turns one column into a box, with the tag's type deciding which storage class counts; a mismatch
 * gives an empty box, not an error.
 */
#include "adapter/sqlite/TagValue.h"

#include <limits>
#include <string>

#include "runtime/Exception.h"

namespace historian::sqlite {

// As ReadNumber, the column is looked up once for its kind and its value.
runtime::Object BoxColumn(const Statement& statement, int column, TagValueType type) {
    const Statement::Column value = statement.At(column);
    const ColumnKind kind = value.Kind();
    switch (type) {
    case TagValueType::Float:
    case TagValueType::Double:
        // An integer in a float or double tag counts too: a stored 3 reaches BoxNumber as 3.0.
        return kind == ColumnKind::Integer || kind == ColumnKind::Real ? BoxNumber(value.Double(), type)
                                                                       : runtime::Object();
    case TagValueType::Integer:
        // Beyond 2^53 a double cannot hold every integer: 9007199254740993 is boxed as
        // 9007199254740992.
        return kind == ColumnKind::Integer ? runtime::Object::BoxDouble(static_cast<double>(value.Int64()))
                                           : runtime::Object();
    case TagValueType::String:
        return kind == ColumnKind::Text ? runtime::Object::BoxString(runtime::String::FromUtf8(value.Text()))
                                        : runtime::Object();
    }
    return runtime::Object();
}

}  // namespace historian::sqlite
