// Rows of text cells written either as an aligned table for people or as CSV
// for programs.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace kelbo2cli {

enum class Align { Left, Right };

class Table {
public:
    explicit Table(std::vector<std::string> headers);

    void SetAlign(std::size_t column, Align align);
    // A row with fewer cells than columns is padded with empty cells; one
    // with more is a programming error and throws std::logic_error.
    void AddRow(std::vector<std::string> cells);
    std::size_t RowCount() const { return m_vecRows.size(); }

    // Columns padded to their widest cell in terminal columns, two blanks
    // apart, under a header and a rule; control characters are escaped so
    // that every row stays on one line.
    void WriteAligned(std::ostream& out) const;
    // RFC 4180: CRLF after every record; a field holding a comma, a double
    // quote, CR or LF is quoted, with its quotes doubled.
    void WriteCsv(std::ostream& out) const;
    void Write(std::ostream& out, bool csv) const { csv ? WriteCsv(out) : WriteAligned(out); }

private:
    std::vector<std::string> m_vecHeaders;
    std::vector<Align> m_vecAlign;
    std::vector<std::vector<std::string>> m_vecRows;
};

// One CSV field, quoted when RFC 4180 requires it.
std::string CsvField(const std::string& text);

}  // namespace kelbo2cli
