/*
 * Wraps one prepared SQLite statement so that it can be run many times. A run goes through Start,
 * the binds, then Step until it answers false; the column readers apply to the row of the last
 * Step that answered true. Parameters count from 1, columns from 0. Bind and step errors become
 * exceptions.
 */
#include "adapter/Statement.h"

#include <sqlite3.h>

#include <limits>

#include "adapter/Database.h"

namespace historian {

void Statement::Finalizer::operator()(sqlite3_stmt* pStatement) const noexcept { sqlite3_finalize(pStatement); }

Statement::Statement(sqlite3* pDatabase, sqlite3_stmt* pStatement) noexcept
    : m_pDatabase(pDatabase), m_hStatement(pStatement) {}

// The result of the reset is ignored because it only repeats the error of the previous run, which
// Step has already raised. A reset alone keeps the old bindings, so they are cleared separately.
void Statement::Start() noexcept {
    sqlite3_reset(m_hStatement.get());
    sqlite3_clear_bindings(m_hStatement.get());
}

void Statement::CheckBind(int result, int index) {
    if (result != SQLITE_OK) ThrowSqliteError(m_pDatabase, "binding parameter " + std::to_string(index));
}

void Statement::BindInt64(int index, std::int64_t value) {
    CheckBind(sqlite3_bind_int64(m_hStatement.get(), index, value), index);
}

void Statement::BindDouble(int index, double value) {
    CheckBind(sqlite3_bind_double(m_hStatement.get(), index, value), index);
}

void Statement::BindText(int index, std::string_view value) {
    // The length goes to SQLite as an int, so a longer text is reported as too big before the cast
    // below could cut its size.
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        CheckBind(SQLITE_TOOBIG, index);
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away right after
    // the call.
    CheckBind(sqlite3_bind_text(m_hStatement.get(), index, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT),
              index);
}

void Statement::BindNull(int index) { CheckBind(sqlite3_bind_null(m_hStatement.get(), index), index); }

bool Statement::Step() {
    const int result = sqlite3_step(m_hStatement.get());
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    // The quoted SQL shows placeholders such as ?1, not the bound values.
    ThrowSqliteError(m_pDatabase, std::string("running \"") + sqlite3_sql(m_hStatement.get()) + "\"");
}

void Statement::Run() {
    while (Step()) {
    }
}

// Ask for the kind before reading the column as another type: after a conversion SQLite leaves the
// reported type undefined.
ColumnKind Statement::KindOf(int column) const noexcept {
    switch (sqlite3_column_type(m_hStatement.get(), column)) {
    case SQLITE_INTEGER: return ColumnKind::Integer;
    case SQLITE_FLOAT: return ColumnKind::Real;
    case SQLITE_TEXT: return ColumnKind::Text;
    case SQLITE_BLOB: return ColumnKind::Blob;
    default: return ColumnKind::Null;
    }
}

std::int64_t Statement::ColumnInt64(int column) const noexcept {
    return sqlite3_column_int64(m_hStatement.get(), column);
}

double Statement::ColumnDouble(int column) const noexcept { return sqlite3_column_double(m_hStatement.get(), column); }

std::string_view Statement::ColumnText(int column) const noexcept {
    const auto* pText = sqlite3_column_text(m_hStatement.get(), column);
    if (pText == nullptr) return {};
    // The byte count is taken after the text call, which may convert the value and so change its
    // length. The view points into SQLite's memory and lasts only until the next step or reset, or
    // a conversion of the same column.
    const int length = sqlite3_column_bytes(m_hStatement.get(), column);
    return std::string_view(reinterpret_cast<const char*>(pText), static_cast<std::size_t>(length));
}

}  // namespace historian
