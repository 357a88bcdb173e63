/*
 * Checks the shape of one JSON object before its members are read: the constructor refuses a value
 * that is no object and keys outside the list, and OnlyOne picks the member present among
 * alternatives.
 */
#include "adapter/scenario/ObjectView.h"

namespace historian::scenario {

namespace {

std::string List(std::initializer_list<const char*> keys) {
    std::string list;
    for (const char* key : keys) list += (list.empty() ? "" : ", ") + std::string(key);
    return list;
}

}  // namespace

ObjectView::ObjectView(const JsonDocument& document, const JsonCursor& cursor, std::initializer_list<const char*> keys,
                       const char* what)
    : m_rDocument(document), m_rCursor(cursor), m_what(what) {
    if (!cursor.Value().is_object()) document.Fail(cursor, std::string(what) + " is an object");
    // The library keeps keys sorted, not in the order of the text, so of the unknown keys 'zone'
    // and 'area' the message names 'area'.
    for (auto it = cursor.Value().begin(); it != cursor.Value().end(); ++it) {
        bool known = false;
        for (const char* key : keys) known = known || it.key() == key;
        if (!known) {
            document.Fail(JsonCursor(cursor, it.key(), it.value()),
                          "unknown key '" + it.key() + "' in " + what + "; the keys are " + List(keys));
        }
    }
}

// Gives one of the pointers passed in, or null when none is present. Of two present, the one later
// in `keys` is blamed, wherever it stands in the text.
const char* ObjectView::OnlyOne(std::initializer_list<const char*> keys) const {
    const char* found = nullptr;
    for (const char* key : keys) {
        if (!Has(key)) continue;
        if (found != nullptr) {
            const auto it = m_rCursor.Value().find(key);
            m_rDocument.Fail(JsonCursor(m_rCursor, it.key(), it.value()),
                             std::string(m_what) + " has only one of " + List(keys));
        }
        found = key;
    }
    return found;
}

}  // namespace historian::scenario
