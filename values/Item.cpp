/*
 * Builds, moves and reads a single cell, whose type tag decides which of its two value fields
 * counts. The getters test that tag and answer null on a mismatch, so callers can use the pointer
 * itself as the type check.
 */
#include "values/Item.h"

#include <utility>

namespace kelbo {

Item::Item(const BasicString& rstrValue) : m_eValueType(KELBO2_VALUE_STRING), m_strValue(rstrValue) {}

Item::Item(BasicString&& rstrValue) noexcept : m_eValueType(KELBO2_VALUE_STRING), m_strValue(std::move(rstrValue)) {}

Item::Item(float fValue) noexcept : m_eValueType(KELBO2_VALUE_FLOAT), m_fValue(fValue) {}

// The source keeps its type, so a moved-from string cell still reports a string, now empty.
Item::Item(Item&& other) noexcept
    : m_eValueType(other.m_eValueType), m_strValue(std::move(other.m_strValue)), m_fValue(other.m_fValue) {
    // A moved-from std::string is only "valid but unspecified"; the source
    // must keep a well-formed (empty) text.
    other.m_strValue.clear();
}

Item& Item::operator=(Item&& other) noexcept {
    // Without this test, self-assignment would reach the clear() below and lose the text.
    if (this != &other) {
        m_eValueType = other.m_eValueType;
        m_strValue = std::move(other.m_strValue);
        other.m_strValue.clear();
        m_fValue = other.m_fValue;
    }
    return *this;
}

// An empty text still gives a non-null pointer.
const BasicString* Item::GetString() const noexcept {
    return m_eValueType == KELBO2_VALUE_STRING ? &m_strValue : nullptr;
}

const float* Item::GetFloat() const noexcept { return m_eValueType == KELBO2_VALUE_FLOAT ? &m_fValue : nullptr; }

}  // namespace kelbo
