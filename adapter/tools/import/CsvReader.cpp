/*
 * Walks once through a text held in memory and hands out its records as views, copying a field
 * only when doubled quotes have to be undone. Next splits a record and leaves quoted fields to
 * ReadQuoted; both advance the shared m_position and m_line, so each must leave the position just
 * behind what it consumed. Place builds the location that starts the error messages here.
 */
#include "adapter/tools/import/CsvReader.h"

namespace import {

std::string Place(const std::string& file, std::uint64_t line, std::size_t column, std::string_view name) {
    std::string place = file + ":" + std::to_string(line);
    if (column > 0) {
        place += ": column " + std::to_string(column);
        if (!name.empty()) place += " (" + std::string(name) + ")";
    }
    return place;
}

CsvReader::CsvReader(std::string_view text, std::string file) : m_text(text), m_file(std::move(file)) {
    // The mark is skipped by position, not cut from m_text, so Position() still counts bytes of
    // the whole text.
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_position = 3;
}

bool CsvReader::Next(std::vector<std::string_view>& rFields) {
    rFields.clear();
    m_unquoted.clear();
    const std::size_t size = m_text.size();
    // Empty lines between records are passed over.
    while (m_position < size && (m_text[m_position] == '\n' || m_text[m_position] == '\r')) {
        if (m_text[m_position] == '\n') ++m_line;
        ++m_position;
    }
    if (m_position >= size) return false;
    m_recordLine = m_line;
    for (;;) {
        const std::size_t column = rFields.size() + 1;
        if (m_position < size && m_text[m_position] == '"') {
            rFields.push_back(ReadQuoted(column));
        } else {
            const std::size_t begin = m_position;
            while (m_position < size) {
                const char c = m_text[m_position];
                if (c == ',' || c == '\n' || c == '\r') break;
                if (c == '"') {
                    throw InputError(Place(m_file, m_line, column) +
                                     ": a quote inside a field that does not begin with one; put the field in quotes"
                                     " and double each quote in it");
                }
                ++m_position;
            }
            rFields.push_back(m_text.substr(begin, m_position - begin));
        }
        if (m_position >= size) return true;
        const char c = m_text[m_position];
        if (c == ',') {
            ++m_position;
            // The loop goes round again even at the end of the text, so "a," gives two fields, the
            // second one empty.
            continue;
        }
        if (c == '\r') {
            ++m_position;
            // CRLF is taken as one line end; otherwise the line would be counted twice.
            if (m_position < size && m_text[m_position] == '\n') ++m_position;
        } else if (c == '\n') {
            ++m_position;
        } else {
            throw InputError(Place(m_file, m_line, column) +
                             ": text after the closing quote of a field; a quote inside quotes is written twice");
        }
        ++m_line;
        return true;
    }
}

std::string_view CsvReader::ReadQuoted(std::size_t column) {
    const std::uint64_t opened = m_line;
    const std::size_t begin = ++m_position;
    // Set once a doubled quote is met. The string lives in a deque because adding to its end
    // leaves earlier strings in place, and views of them may already be in the record.
    std::string* pUnquoted = nullptr;
    std::size_t copied = begin;
    for (;;) {
        const std::size_t quote = m_text.find('"', m_position);
        if (quote == std::string_view::npos) {
            throw InputError(Place(m_file, opened, column) + ": the quoted field that begins here is never closed");
        }
        // Line breaks inside quotes count too, or later messages would name too early a line.
        for (std::size_t i = m_position; i < quote; ++i) m_line += m_text[i] == '\n';
        if (quote + 1 < m_text.size() && m_text[quote + 1] == '"') {
            // A doubled quote: the field is copied without the second one.
            if (pUnquoted == nullptr) pUnquoted = &m_unquoted.emplace_back();
            // Copies up to and including the first quote of the pair. For "a""b" this appends a"
            // here, and the closing quote then appends b.
            pUnquoted->append(m_text.substr(copied, quote + 1 - copied));
            copied = quote + 2;
            m_position = quote + 2;
            continue;
        }
        m_position = quote + 1;
        if (pUnquoted == nullptr) return m_text.substr(begin, quote - begin);
        pUnquoted->append(m_text.substr(copied, quote - copied));
        return *pUnquoted;
    }
}

}  // namespace import
