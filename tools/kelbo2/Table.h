// Rows of cells written as an aligned table for people, or as CSV or JSON
// for programs.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace kelbo2cli {

enum class Align { Left, Right };
enum class OutputFormat { Aligned, Csv, Json };

// One cell: its text, and what it is, which only JSON tells apart.
struct Field {
    enum class Kind { Text, Number, Null };

    Field() = default;  // null, shown empty
    Field(std::string value) : kind(Kind::Text), text(std::move(value)) {}  // NOLINT: cells are mostly text
    Field(const char* value) : kind(Kind::Text), text(value) {}            // NOLINT
    // A number in JSON's form, or "nan"/"inf"/"-inf", which JSON cannot
    // hold and so gives null.
    static Field Number(std::string value) { return Field(Kind::Number, std::move(value)); }
    // Nothing, shown as `shown` ("-" for no time) and null in JSON.
    static Field Null(std::string shown = {}) { return Field(Kind::Null, std::move(shown)); }

    Kind kind = Kind::Null;
    std::string text;

private:
    Field(Kind k, std::string value) : kind(k), text(std::move(value)) {}
};

class Table {
public:
    explicit Table(std::vector<std::string> headers);

    void SetAlign(std::size_t column, Align align);
    // A row with fewer cells than columns is padded with null cells; one
    // with more is a programming error and throws std::logic_error.
    void AddRow(std::vector<Field> cells);
    std::size_t RowCount() const { return m_vecRows.size(); }

    // Columns padded to their widest cell in terminal columns, two blanks
    // apart, under a header and a rule; control characters are escaped so
    // that every row stays on one line.
    void WriteAligned(std::ostream& out) const;
    // RFC 4180: CRLF after every record; a field holding a comma, a double
    // quote, CR or LF is quoted, with its quotes doubled.
    void WriteCsv(std::ostream& out) const;
    // One JSON array with an object per row, keyed by the headers.
    void WriteJson(std::ostream& out) const;
    void Write(std::ostream& out, OutputFormat format) const;
    void Write(std::ostream& out, bool csv) const { Write(out, csv ? OutputFormat::Csv : OutputFormat::Aligned); }

private:
    std::vector<std::string> m_vecHeaders;
    std::vector<Align> m_vecAlign;
    std::vector<std::vector<Field>> m_vecRows;
};

// One CSV field, quoted when RFC 4180 requires it.
std::string CsvField(const std::string& text);

}  // namespace kelbo2cli
