// How a value stored in the file becomes a runtime box: float as Single,
// double as Double, string as String, and integer as Double too (TagInfo.h).
#pragma once

#include "runtime/Object.h"
#include "adapter/core/TagInfo.h"
#include "adapter/sqlite/Statement.h"

namespace historian::sqlite {

// A stored value counts only when SQLite holds it in the storage class of its
// tag's type: an integer or a real for float and double tags, an integer for
// integer tags, a text for string tags.  Anything else (NULL, a text in a
// numeric tag, even "2.5", a number in a string tag, a real in an integer
// tag, a blob) is no value: the slot stays empty rather than showing a number
// or text that the file does not hold.

// The box for the value in `column` of the current row, or an empty slot.
runtime::Object BoxColumn(const Statement& statement, int column, TagValueType type);

// The number in `column` for a float or double tag; false when there is none.
// The column is looked up once for its kind and its number (each accessor of
// the statement looks it up anew); reading the number of an integer or a real
// needs no memory, so it cannot fail.  Inline: a read takes one a sample.
inline bool ReadNumber(const Statement& statement, int column, double& rValue) {
    const Statement::Column value = statement.At(column);
    const ColumnKind kind = value.Kind();
    if (kind != ColumnKind::Integer && kind != ColumnKind::Real) return false;
    rValue = value.Double();
    return true;
}

}  // namespace historian::sqlite
