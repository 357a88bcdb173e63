// A JSON document that can say where each of its values stands in the text.
//
// Parsing keeps no positions, so that a large file costs no more than its
// values; a position is found only when a message needs one, by reading the
// text again up to the value that the message is about.
//
// Nothing here takes stack in proportion to the depth of the text: the
// library parses with a stack of its own, and the document is freed by a
// walk that needs neither recursion nor memory (the library's own destructor
// allocates, which fails once memory has run out).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace historian::scenario {

using Json = nlohmann::json;

// A value of the document together with the way to it from the root, kept on
// the stack of the code that walks the document.
class JsonCursor {
public:
    explicit JsonCursor(const Json& root) noexcept : m_rValue(root) {}
    JsonCursor(const JsonCursor& parent, const std::string& key, const Json& value) noexcept
        : m_rValue(value), m_pParent(&parent), m_pKey(&key) {}
    JsonCursor(const JsonCursor& parent, std::size_t index, const Json& value) noexcept
        : m_rValue(value), m_pParent(&parent), m_index(index) {}

    const Json& Value() const noexcept { return m_rValue; }
    // The keys and indexes from the root to this value.
    std::vector<std::string> Path() const;

private:
    const Json& m_rValue;
    const JsonCursor* m_pParent = nullptr;
    const std::string* m_pKey = nullptr;  // null: an element of an array
    std::size_t m_index = 0;
};

class JsonDocument {
public:
    // Throws FormatException naming the line and column where the text stops
    // being JSON, or where a number lies beyond the range of a double.
    JsonDocument(std::string text, std::string name);
    ~JsonDocument();
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    const Json& Root() const noexcept { return m_root; }
    // "NAME, line L, column C" of the value (for a member: of its key).
    std::string Where(const JsonCursor& cursor) const;
    // Throws FormatException with the place of the value and the message.
    [[noreturn]] void Fail(const JsonCursor& cursor, const std::string& message) const;

private:
    void Parse();
    std::string Place(std::size_t offset) const;

    std::string m_text;
    std::string m_name;
    Json m_root;
};

}  // namespace historian::scenario
