#include "adapter/sqlite/Statement.h"

#include <sqlite3.h>

#include <limits>
#include <string>

#include "runtime/Exception.h"

#include "adapter/sqlite/Database.h"

namespace historian::sqlite {

void Statement::Finalizer::operator()(sqlite3_stmt* pStatement) const noexcept { sqlite3_finalize(pStatement); }

Statement::Statement(sqlite3* pDatabase, sqlite3_stmt* pStatement) noexcept
    : m_pDatabase(pDatabase), m_hStatement(pStatement) {}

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
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        CheckBind(SQLITE_TOOBIG, index);
    }
    CheckBind(sqlite3_bind_text(m_hStatement.get(), index, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT),
              index);
}

void Statement::BindNull(int index) { CheckBind(sqlite3_bind_null(m_hStatement.get(), index), index); }

bool Statement::Step() {
    const int result = sqlite3_step(m_hStatement.get());
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    ThrowSqliteError(m_pDatabase, std::string("running \"") + sqlite3_sql(m_hStatement.get()) + "\"");
}

void Statement::Run() {
    while (Step()) {
    }
}

ColumnKind Statement::KindOf(int column) const noexcept {
    return KindOfType(sqlite3_column_type(m_hStatement.get(), column));
}

// A default value is ambiguous; the database's error code says whether the
// accessor ran out of memory.  A Step that gave a row leaves the code at
// SQLITE_ROW, so a NOMEM here is this accessor's own.
void Statement::ThrowIfOutOfMemory(int column) const {
    if ((sqlite3_errcode(m_pDatabase) & 0xff) == SQLITE_NOMEM) ThrowOutOfMemory(column);
}

void Statement::ThrowOutOfMemory(int column) const {
    throw runtime::OutOfMemoryException(runtime::String::FromUtf8(
        "The historian database ran out of memory while reading column " + std::to_string(column) + " of \"" +
        sqlite3_sql(m_hStatement.get()) + "\"."));
}

std::int64_t Statement::ColumnInt64(int column) const {
    const std::int64_t value = sqlite3_column_int64(m_hStatement.get(), column);
    if (value == 0) ThrowIfOutOfMemory(column);
    return value;
}

double Statement::ColumnDouble(int column) const {
    const double value = sqlite3_column_double(m_hStatement.get(), column);
    if (value == 0.0) ThrowIfOutOfMemory(column);
    return value;
}

// Only a NULL has no text; a null pointer for any other value is SQLite's
// sign that it could not make the text, and then the accessor has left the
// database's error code at NOMEM (a Step that gave a row leaves SQLITE_ROW).
std::string_view Statement::ColumnText(int column) const {
    const auto* pText = sqlite3_column_text(m_hStatement.get(), column);
    if (pText == nullptr) {
        ThrowIfOutOfMemory(column);
        return {};
    }
    const int length = sqlite3_column_bytes(m_hStatement.get(), column);
    if (length == 0) ThrowIfOutOfMemory(column);
    return std::string_view(reinterpret_cast<const char*>(pText), static_cast<std::size_t>(length));
}

}  // namespace historian::sqlite

namespace historian::sqlite {

// A text is handed out as the row holds it; only a number made into a text
// needs memory, and a null pointer for anything but NULL is that failure.
// The type is taken first: a conversion that fails leaves the value NULL.
std::string_view Statement::Column::Text() const {
    const bool isNull = sqlite3_value_type(m_pValue) == SQLITE_NULL;
    const auto* pText = sqlite3_value_text(m_pValue);
    if (pText == nullptr) {
        if (!isNull) m_rOwner.ThrowOutOfMemory(m_index);
        return {};
    }
    return std::string_view(reinterpret_cast<const char*>(pText),
                            static_cast<std::size_t>(sqlite3_value_bytes(m_pValue)));
}

}  // namespace historian::sqlite
