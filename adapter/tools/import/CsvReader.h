// Records of a CSV text as RFC 4180 writes them: fields separated by commas,
// a field in double quotes may hold commas, line breaks and doubled quotes;
// lines end in CRLF or LF; a UTF-8 byte order mark at the start is dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace import {

// A refusal of the input, with the place it names: "FILE:LINE: column 3
// (value): reason".  Nothing has been written when it is raised.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "FILE:LINE" or "FILE:LINE: column N (NAME)" (column 0: the whole line).
std::string Place(const std::string& file, std::uint64_t line, std::size_t column = 0, std::string_view name = {});

class CsvReader {
public:
    // `text` must outlive the reader; `file` names it in messages.
    CsvReader(std::string_view text, std::string file);

    // The next record that is not an empty line; false at the end.  The
    // fields stay valid until the next call.  Throws InputError for a quote
    // that is not closed, a quote inside a field that does not begin with
    // one, or text after a closing quote.
    bool Next(std::vector<std::string_view>& rFields);

    // The line on which the record that Next returned begins.
    std::uint64_t Line() const noexcept { return m_recordLine; }
    const std::string& File() const noexcept { return m_file; }
    // How far the reader has come, in bytes of the text.
    std::size_t Position() const noexcept { return m_position; }

private:
    std::string_view ReadQuoted(std::size_t column);

    std::string_view m_text;
    std::string m_file;
    std::size_t m_position = 0;
    std::uint64_t m_line = 1;
    std::uint64_t m_recordLine = 0;
    std::deque<std::string> m_unquoted;  // fields whose doubled quotes were undone
};

}  // namespace import
