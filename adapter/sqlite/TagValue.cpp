#include "adapter/sqlite/TagValue.h"

#include <limits>
#include <string>

#include "runtime/Exception.h"

namespace historian::sqlite {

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
    case TagValueType::Double:
        // The kind is asked once a sample: SQLite works it out anew each time.
        return kind == ColumnKind::Integer || kind == ColumnKind::Real
                   ? BoxNumber(statement.ColumnDouble(column), type)
                   : runtime::Object();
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

}  // namespace historian::sqlite
