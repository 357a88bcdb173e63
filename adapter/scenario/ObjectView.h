// One object of a scenario file, checked against the keys it may have: a key
// outside them is refused with its place in the file.  Members are handed to
// the code that reads them as cursors, so that their messages name their
// place too.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "adapter/scenario/JsonDocument.h"

namespace historian::scenario {

class ObjectView {
public:
    ObjectView(const JsonDocument& document, const JsonCursor& cursor, std::initializer_list<const char*> keys,
               const char* what);
    // A second view of an object whose keys a first one has checked.
    struct MembersChecked {};
    static constexpr MembersChecked kMembersChecked{};
    ObjectView(const JsonDocument& document, const JsonCursor& cursor, const char* what, MembersChecked) noexcept
        : m_rDocument(document), m_rCursor(cursor), m_what(what) {}

    bool Has(const char* key) const { return m_rCursor.Value().contains(key); }

    // f(member); fails when the member is missing.
    template <class F>
    auto Required(const char* key, F f) const {
        const auto it = m_rCursor.Value().find(key);
        if (it == m_rCursor.Value().end()) {
            m_rDocument.Fail(m_rCursor, std::string(m_what) + " needs '" + key + "'");
        }
        return f(JsonCursor(m_rCursor, it.key(), it.value()));
    }

    // f(member) when it is there: its result as an optional, or nothing when
    // f gives nothing.
    template <class F>
    auto Optional(const char* key, F f) const {
        using Result = decltype(f(std::declval<const JsonCursor&>()));
        const auto it = m_rCursor.Value().find(key);
        if constexpr (std::is_void_v<Result>) {
            if (it != m_rCursor.Value().end()) f(JsonCursor(m_rCursor, it.key(), it.value()));
        } else {
            if (it == m_rCursor.Value().end()) return std::optional<Result>();
            return std::optional<Result>(f(JsonCursor(m_rCursor, it.key(), it.value())));
        }
    }

    // The one of `keys` that the object has, or null when it has none; fails
    // when it has more than one.
    const char* OnlyOne(std::initializer_list<const char*> keys) const;

private:
    const JsonDocument& m_rDocument;
    const JsonCursor& m_rCursor;
    const char* m_what;
};

}  // namespace historian::scenario
