/*
 * Collects rows of fields and writes them in one of three forms. AddRow brings each row to the
 * number of headers, and the aligned and JSON writers rely on that when they index cells by
 * column. The aligned form needs two passes, because a column's width is known only once all its
 * cells are measured; CSV and JSON go straight to the stream. Only JSON looks at a field's kind,
 * the other two use its text alone.
 */
#include "tools/kelbo2/Table.h"

#include <stdexcept>
#include <utility>

#include "tools/kelbo2/JsonText.h"
#include "tools/kelbo2/TextWidth.h"

namespace kelbo2cli {

namespace {

// This pair of overloads lets the same generic code take headers, which are plain strings, and
// rows, which are fields.
const std::string& Text(const std::string& text) { return text; }
const std::string& Text(const Field& field) { return field.text; }

struct Cell {
    std::string text;
    std::size_t width;
};

Cell MakeCell(const std::string& raw) {
    // Escaping has to come before measuring, because an escape is wider than what it replaces: a
    // tab becomes \t, which takes two columns.
    Cell cell{PrintableText(raw), 0};
    cell.width = DisplayWidth(cell.text);
    return cell;
}

template <class Cells>
void WriteRecord(std::ostream& out, const Cells& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out << ',';
        out << CsvField(Text(fields[i]));
    }
    out << "\r\n";
}

// A number as JSON has it: what the float text gives, or null for the values
// JSON has no form for.
std::string JsonNumber(const std::string& text) {
    // "nan", "inf" and "-inf" all contain an n or an i, while a JSON number has neither letter, so
    // looking for these two is enough.
    if (text.empty() || text.find_first_of("ni") != std::string::npos) return "null";
    return text;
}

std::string JsonValue(const Field& field) {
    switch (field.kind) {
    case Field::Kind::Text: return JsonString(field.text);
    case Field::Kind::Number: return JsonNumber(field.text);
    case Field::Kind::Null: break;
    }
    return "null";
}

}  // namespace

// The alignment vector takes its size from the member, not from the parameter, which has been
// moved from by then. This depends on m_vecHeaders being declared before m_vecAlign. Columns start
// out as Align::Left, the zero value.
Table::Table(std::vector<std::string> headers) : m_vecHeaders(std::move(headers)), m_vecAlign(m_vecHeaders.size()) {}

void Table::SetAlign(std::size_t column, Align align) {
    // A column that does not exist throws std::out_of_range.
    m_vecAlign.at(column) = align;
}

void Table::AddRow(std::vector<Field> cells) {
    if (cells.size() > m_vecHeaders.size()) throw std::logic_error("table row has more cells than columns");
    cells.resize(m_vecHeaders.size());
    m_vecRows.push_back(std::move(cells));
}

void Table::WriteAligned(std::ostream& out) const {
    const std::size_t columns = m_vecHeaders.size();
    std::vector<std::vector<Cell>> lines;
    lines.reserve(m_vecRows.size() + 1);
    std::vector<std::size_t> widths(columns, 0);
    auto addLine = [&](const auto& raw) {
        std::vector<Cell> line;
        line.reserve(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            line.push_back(MakeCell(Text(raw[c])));
            if (line.back().width > widths[c]) widths[c] = line.back().width;
        }
        lines.push_back(std::move(line));
    };
    addLine(m_vecHeaders);
    for (const auto& row : m_vecRows) addLine(row);

    auto writeLine = [&](const std::vector<Cell>& line) {
        std::string text;
        // Padding after the last non-empty cell would only make lines longer.
        std::size_t contentEnd = 0;
        for (std::size_t c = 0; c < columns; ++c) {
            // The subtraction cannot wrap, since widths[c] is the largest width that addLine met
            // in this column.
            const std::string padding(widths[c] - line[c].width, ' ');
            if (c > 0) text += "  ";
            if (m_vecAlign[c] == Align::Right) text += padding;
            text += line[c].text;
            // Noted before any left-aligned padding is added, so a last cell "ab" in a column five
            // wide ends the line right after the b. Padding in front of a right-aligned cell is
            // kept.
            if (!line[c].text.empty()) contentEnd = text.size();
            if (m_vecAlign[c] == Align::Left) text += padding;
        }
        text.resize(contentEnd);
        out << text << '\n';
    };
    writeLine(lines.front());
    std::vector<Cell> rule;
    // The dashes fill each column exactly, so the rule gets no padding and alignment does not
    // affect it.
    for (std::size_t c = 0; c < columns; ++c) rule.push_back({std::string(widths[c], '-'), widths[c]});
    writeLine(rule);
    for (std::size_t i = 1; i < lines.size(); ++i) writeLine(lines[i]);
}

void Table::WriteCsv(std::ostream& out) const {
    WriteRecord(out, m_vecHeaders);
    for (const auto& row : m_vecRows) WriteRecord(out, row);
}

void Table::WriteJson(std::ostream& out) const {
    out << '[';
    for (std::size_t r = 0; r < m_vecRows.size(); ++r) {
        // The comma goes before every row but the first, so none trails; a table without rows
        // comes out as "[]".
        out << (r == 0 ? "\n  {" : ",\n  {");
        for (std::size_t c = 0; c < m_vecHeaders.size(); ++c) {
            if (c > 0) out << ", ";
            out << JsonString(m_vecHeaders[c]) << ": " << JsonValue(m_vecRows[r][c]);
        }
        out << '}';
    }
    out << (m_vecRows.empty() ? "]\n" : "\n]\n");
}

void Table::Write(std::ostream& out, OutputFormat format) const {
    switch (format) {
    case OutputFormat::Aligned: WriteAligned(out); return;
    case OutputFormat::Csv: WriteCsv(out); return;
    case OutputFormat::Json: WriteJson(out); return;
    }
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace kelbo2cli
