#include "adapter/scenario/JsonDocument.h"

#include <iterator>
#include <optional>
#include <set>

#include "runtime/Exception.h"

namespace historian::scenario {

namespace {

[[noreturn]] void ThrowFormat(const std::string& message) {
    throw runtime::FormatException(runtime::String::FromUtf8(message));
}

// Reads the text through an iterator that counts the characters the parser
// has taken, so that an event knows where the parser stands.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* p, std::size_t* pCount) noexcept : m_p(p), m_pCount(pCount) {}
    reference operator*() const noexcept { return *m_p; }
    CountingIterator& operator++() noexcept {
        ++m_p;
        ++*m_pCount;
        return *this;
    }
    CountingIterator operator++(int) noexcept {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator!=(const CountingIterator& a, const CountingIterator& b) noexcept { return a.m_p != b.m_p; }

private:
    const char* m_p;
    std::size_t* m_pCount;
};

// The way from the root to the value that the parser reads, kept as the SAX
// events arrive.
class PathTracker {
protected:
    struct Frame {
        bool array = false;
        bool started = false;  // an array has had its first element
        std::size_t index = 0;
        std::string key;
        std::set<std::string> keys;  // the keys an object has had so far
    };

    void BeginValue() {
        if (m_frames.empty() || !m_frames.back().array) return;
        Frame& frame = m_frames.back();
        frame.index = frame.started ? frame.index + 1 : 0;
        frame.started = true;
    }
    // False when the object already had the key.
    bool Key(const std::string& key) {
        Frame& frame = m_frames.back();
        frame.key = key;
        return frame.keys.insert(key).second;
    }
    void Open(bool array) {
        m_frames.emplace_back();
        m_frames.back().array = array;
    }
    void Close() { m_frames.pop_back(); }
    std::vector<std::string> Path() const {
        std::vector<std::string> path;
        for (const Frame& frame : m_frames) path.push_back(frame.array ? std::to_string(frame.index) : frame.key);
        return path;
    }
    bool IsAt(const std::vector<std::string>& path) const {
        if (path.size() != m_frames.size()) return false;
        for (std::size_t i = 0; i < path.size(); ++i) {
            const Frame& frame = m_frames[i];
            if (path[i] != (frame.array ? std::to_string(frame.index) : frame.key)) return false;
        }
        return true;
    }

    std::vector<Frame> m_frames;
};

// Where and why the text is not a document.
struct Refusal {
    std::size_t offset = 0;
    std::string message;
};

// Builds the document and refuses a key given twice in one object, which the
// plain parser would let the later one win.
class DomBuilder : public nlohmann::detail::json_sax_dom_parser<Json>, private PathTracker {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    explicit DomBuilder(Json& rRoot) : Base(rRoot, false) {}

    bool null() { return BeginValue(), Base::null(); }
    bool boolean(bool value) { return BeginValue(), Base::boolean(value); }
    bool number_integer(number_integer_t value) { return BeginValue(), Base::number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return BeginValue(), Base::number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) { return BeginValue(), Base::number_float(value, text); }
    bool string(string_t& value) { return BeginValue(), Base::string(value); }
    bool start_object(std::size_t length) {
        BeginValue();
        Open(false);
        return Base::start_object(length);
    }
    bool key(string_t& value) {
        if (!Key(value)) {
            m_duplicate = Path();
            return false;
        }
        return Base::key(value);
    }
    bool end_object() {
        Close();
        return Base::end_object();
    }
    bool start_array(std::size_t length) {
        BeginValue();
        Open(true);
        return Base::start_array(length);
    }
    bool end_array() {
        Close();
        return Base::end_array();
    }

    // The library's own refusals: text that is not JSON, and numbers that it
    // cannot hold.  `position` is the count of characters read.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        Refusal refusal;
        if (error.id == 406) {  // a number too large; the position is just after it
            refusal.offset = position >= token.size() ? position - token.size() : 0;
            refusal.message = "the number " + token + " is beyond the range of a double";
        } else {
            // The library's message says "parse error at line L, column C:
            // what"; the place is given here in the same words as for every
            // other fault.
            const std::string what = error.what();
            const std::size_t column = what.find("column ");
            const std::size_t colon = what.find(": ", column == std::string::npos ? 0 : column);
            refusal.offset = position == 0 ? 0 : position - 1;
            refusal.message = colon == std::string::npos ? what : what.substr(colon + 2);
        }
        m_refusal = std::move(refusal);
        return false;
    }

    const std::vector<std::string>& Duplicate() const noexcept { return m_duplicate; }
    const std::optional<Refusal>& Refused() const noexcept { return m_refusal; }

private:
    std::vector<std::string> m_duplicate;
    std::optional<Refusal> m_refusal;
};

// Finds where the n-th value (or member key) at a path begins: it stops the
// parse there and keeps the offset.
class Locator : private PathTracker {
public:
    Locator(const std::string& text, const std::size_t& rCount, std::vector<std::string> target, int occurrence)
        : m_rText(text), m_rCount(rCount), m_target(std::move(target)), m_occurrence(occurrence) {}

    bool null() { return Value(); }
    bool boolean(bool) { return Value(); }
    bool number_integer(Json::number_integer_t) { return Value(); }
    bool number_unsigned(Json::number_unsigned_t) { return Value(); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return Value(); }
    bool string(Json::string_t&) { return Value(); }
    bool binary(Json::binary_t&) { return Value(); }
    bool start_object(std::size_t) {
        if (!Value()) return false;
        Open(false);
        return true;
    }
    bool key(Json::string_t& value) {
        Key(value);
        return !Found();
    }
    bool end_object() { return Close(), Passed(), true; }
    bool start_array(std::size_t) {
        if (!Value()) return false;
        Open(true);
        return true;
    }
    bool end_array() { return Close(), Passed(), true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool Located() const noexcept { return m_located; }
    std::size_t Offset() const noexcept { return m_offset; }

private:
    // A member's place is its key's, found at the key; only elements of
    // arrays and the root are looked for at their value.
    bool Value() {
        BeginValue();
        if (!m_frames.empty() && !m_frames.back().array) return Passed(), true;
        return !Found();
    }
    // True (and the place kept) when the token just read is the one sought.
    bool Found() {
        if (IsAt(m_target) && --m_occurrence == 0) {
            std::size_t start = m_lastEnd;
            while (start < m_rText.size() && (m_rText[start] == ' ' || m_rText[start] == '\t' ||
                                              m_rText[start] == '\r' || m_rText[start] == '\n' ||
                                              m_rText[start] == ',' || m_rText[start] == ':')) {
                ++start;
            }
            m_offset = start;
            m_located = true;
            return true;
        }
        Passed();
        return false;
    }
    void Passed() { m_lastEnd = m_rCount; }

    const std::string& m_rText;
    const std::size_t& m_rCount;
    std::vector<std::string> m_target;
    int m_occurrence;
    std::size_t m_lastEnd = 0;
    std::size_t m_offset = 0;
    bool m_located = false;
};

std::size_t LocateOffset(const std::string& text, const std::vector<std::string>& path, int occurrence) {
    std::size_t count = 0;
    Locator locator(text, count, path, occurrence);
    Json::sax_parse(CountingIterator(text.data(), &count), CountingIterator(text.data() + text.size(), &count),
                    &locator);
    return locator.Located() ? locator.Offset() : 0;
}

// The last member or element of a container, or null for anything else.
Json* LastChild(Json& value) noexcept {
    if (value.is_array()) {
        auto& elements = value.get_ref<Json::array_t&>();
        return elements.empty() ? nullptr : &elements.back();
    }
    if (value.is_object()) {
        auto& members = value.get_ref<Json::object_t&>();
        return members.empty() ? nullptr : &std::prev(members.end())->second;
    }
    return nullptr;
}

void RemoveLastChild(Json& container) noexcept {
    if (container.is_array()) {
        container.get_ref<Json::array_t&>().pop_back();
    } else {
        auto& members = container.get_ref<Json::object_t&>();
        members.erase(std::prev(members.end()));
    }
}

// Frees a value from the last child up, going down into each container
// before it is freed.  The way back up is kept in the slot of the child
// being freed, so the walk takes neither stack nor memory, and what the
// library's destructor then meets holds no children.
void Dismantle(Json& rValue) noexcept {
    Json above;  // the container around `at`, whose last slot holds the one around it
    Json at = std::move(rValue);
    while (true) {
        if (Json* pLast = LastChild(at)) {
            if (LastChild(*pLast) == nullptr) {
                RemoveLastChild(at);
                continue;
            }
            Json below = std::move(*pLast);
            *pLast = std::move(above);
            above = std::move(at);
            at = std::move(below);
            continue;
        }
        at = nullptr;
        if (above.is_null()) return;
        at = std::move(above);
        above = std::move(*LastChild(at));
        RemoveLastChild(at);
    }
}

}  // namespace

std::vector<std::string> JsonCursor::Path() const {
    std::vector<std::string> path;
    for (const JsonCursor* p = this; p->m_pParent != nullptr; p = p->m_pParent) {
        path.push_back(p->m_pKey != nullptr ? *p->m_pKey : std::to_string(p->m_index));
    }
    return std::vector<std::string>(path.rbegin(), path.rend());
}

JsonDocument::JsonDocument(std::string text, std::string name) : m_text(std::move(text)), m_name(std::move(name)) {
    // The destructor does not run for a constructor that throws.
    try {
        Parse();
    } catch (...) {
        Dismantle(m_root);
        throw;
    }
}

JsonDocument::~JsonDocument() { Dismantle(m_root); }

void JsonDocument::Parse() {
    DomBuilder builder(m_root);
    if (Json::sax_parse(m_text, &builder)) return;
    if (const auto& refusal = builder.Refused()) ThrowFormat(Place(refusal->offset) + ": " + refusal->message);
    const std::vector<std::string>& path = builder.Duplicate();
    ThrowFormat(Place(LocateOffset(m_text, path, 2)) + ": the key '" + (path.empty() ? "" : path.back()) +
                "' is given twice");
}

std::string JsonDocument::Place(std::size_t offset) const {
    if (offset > m_text.size()) offset = m_text.size();
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(m_text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;  // columns count characters, not the bytes of UTF-8
        }
    }
    return m_name + ", line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string JsonDocument::Where(const JsonCursor& cursor) const { return Place(LocateOffset(m_text, cursor.Path(), 1)); }

void JsonDocument::Fail(const JsonCursor& cursor, const std::string& message) const {
    ThrowFormat(Where(cursor) + ": " + message);
}

}  // namespace historian::scenario
