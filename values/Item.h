// One cell of a vector: null, a text or a 32-bit float.  A cell never changes
// one field at a time; it is replaced whole by a newly made Item.  Everything
// is inline: reads make and convert cells by the million.
#pragma once

#include <string>
#include <utility>

#include "interface/Conversions.h"
#include "interface/kelbo2.h"

namespace kelbo {

class Item {
public:
    // A null cell.
    Item() noexcept = default;
    // A string cell holding a copy of every byte of rstrValue.
    explicit Item(const BasicString& rstrValue) : m_eValueType(KELBO2_VALUE_STRING), m_strValue(rstrValue) {}
    // A string cell that takes over the bytes (no copy).
    explicit Item(BasicString&& rstrValue) noexcept
        : m_eValueType(KELBO2_VALUE_STRING), m_strValue(std::move(rstrValue)) {}
    // A float cell.
    explicit Item(float fValue) noexcept : m_eValueType(KELBO2_VALUE_FLOAT), m_fValue(fValue) {}

    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    Item(Item&& other) noexcept
        : m_eValueType(other.m_eValueType), m_strValue(std::move(other.m_strValue)), m_fValue(other.m_fValue) {
        // A moved-from std::string is only "valid but unspecified"; the source
        // must keep a well-formed (empty) text.
        other.m_strValue.clear();
    }
    // Takes the source's type and value and its text (left empty in the
    // source); assigning a cell to itself leaves it unchanged.
    Item& operator=(Item&& other) noexcept {
        if (this != &other) {
            m_eValueType = other.m_eValueType;
            m_strValue = std::move(other.m_strValue);
            other.m_strValue.clear();
            m_fValue = other.m_fValue;
        }
        return *this;
    }
    ~Item() = default;

    kelbo2_value_type_enum GetType() const noexcept { return m_eValueType; }
    // The text of a string cell, else null.
    const BasicString* GetString() const noexcept {
        return m_eValueType == KELBO2_VALUE_STRING ? &m_strValue : nullptr;
    }
    // The value of a float cell, else null.
    const float* GetFloat() const noexcept { return m_eValueType == KELBO2_VALUE_FLOAT ? &m_fValue : nullptr; }

private:
    kelbo2_value_type_enum m_eValueType = KELBO2_VALUE_NULL;
    BasicString m_strValue;
    float m_fValue = 0.0f;
};

}  // namespace kelbo
