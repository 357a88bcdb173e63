// A compiled SQL statement with bound parameters, finalized when the object
// goes.  Statements are prepared once per connection and reused: every use
// starts from Start(), which resets the statement and clears its bindings, and
// the StatementUse guard resets it again afterwards so that no read keeps the
// database's read lock longer than the query it serves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace historian::sqlite {

enum class ColumnKind { Integer, Real, Text, Blob, Null };

class Statement {
public:
    Statement(sqlite3* pDatabase, sqlite3_stmt* pStatement) noexcept;
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;
    ~Statement() = default;

    // Resets the statement and clears every binding.
    void Start() noexcept;

    // Parameters are numbered from 1, as in SQL.
    void BindInt64(int index, std::int64_t value);
    void BindDouble(int index, double value);
    void BindText(int index, std::string_view value);
    void BindNull(int index);

    // Advances to the next row; false when there is none.  Throws IOException.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();

    // Columns are numbered from 0.  SQLite answers an accessor that runs out
    // of memory with a default value (0, 0.0, a null text); these throw
    // OutOfMemoryException instead, so that a failure never reads as data.
    // SQLite keeps the error until the next Step, so a row on which one
    // accessor has thrown is spent.
    ColumnKind KindOf(int column) const noexcept;
    std::int64_t ColumnInt64(int column) const;
    double ColumnDouble(int column) const;
    // The column's UTF-8 text, empty for NULL; valid until the next Step or
    // Start.
    std::string_view ColumnText(int column) const;

    // One column of the current row, looked up once for all that is read of
    // it: for loops over many rows, where each accessor's own lookup of the
    // column counts.  Valid until the next Step or Start.
    // Its accessors are inline, as a read takes several of them a row.
    class Column {
    public:
        ColumnKind Kind() const noexcept { return KindOfType(sqlite3_value_type(m_pValue)); }
        // SQLite's integer for the value: the value itself for an integer.
        // Needs no memory, so it cannot fail.
        std::int64_t Int64() const noexcept { return sqlite3_value_int64(m_pValue); }
        // SQLite's real for the value: the value itself for a real, the
        // integer as a double for an integer.  Needs no memory either.
        double Double() const noexcept { return sqlite3_value_double(m_pValue); }
        // As ColumnText.
        std::string_view Text() const;

    private:
        friend class Statement;
        Column(const Statement& owner, int index, sqlite3_value* pValue) noexcept
            : m_rOwner(owner), m_index(index), m_pValue(pValue) {}

        const Statement& m_rOwner;
        int m_index;
        sqlite3_value* m_pValue;
    };
    Column At(int column) const noexcept {
        return Column(*this, column, sqlite3_column_value(m_hStatement.get(), column));
    }

    // The kind of a value of SQLite's type.
    static ColumnKind KindOfType(int type) noexcept {
        switch (type) {
        case SQLITE_INTEGER: return ColumnKind::Integer;
        case SQLITE_FLOAT: return ColumnKind::Real;
        case SQLITE_TEXT: return ColumnKind::Text;
        case SQLITE_BLOB: return ColumnKind::Blob;
        default: return ColumnKind::Null;
        }
    }

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* pStatement) const noexcept;
    };
    void CheckBind(int result, int index);
    void ThrowIfOutOfMemory(int column) const;
    [[noreturn]] void ThrowOutOfMemory(int column) const;

    sqlite3* m_pDatabase;
    std::unique_ptr<sqlite3_stmt, Finalizer> m_hStatement;
};

// Starts a statement for one use and resets it when the use ends, however it
// ends.
class StatementUse {
public:
    explicit StatementUse(Statement& rStatement) noexcept : m_rStatement(rStatement) { m_rStatement.Start(); }
    ~StatementUse() { m_rStatement.Start(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

    Statement* operator->() noexcept { return &m_rStatement; }
    Statement& operator*() noexcept { return m_rStatement; }

private:
    Statement& m_rStatement;
};

}  // namespace historian::sqlite
