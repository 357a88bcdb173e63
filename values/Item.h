// One cell of a vector: null, a text or a 32-bit float.  A cell never changes
// one field at a time; it is replaced whole by a newly made Item.
#pragma once

#include <string>

#include "interface/Conversions.h"
#include "interface/kelbo2.h"

namespace kelbo {

class Item {
public:
    // A null cell.
    Item() noexcept = default;
    // A string cell holding a copy of every byte of rstrValue.
    explicit Item(const BasicString& rstrValue);
    // A string cell that takes over the bytes (no copy).
    explicit Item(BasicString&& rstrValue) noexcept;
    // A float cell.
    explicit Item(float fValue) noexcept;

    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    Item(Item&& other) noexcept;
    // Takes the source's type and value and its text (left empty in the
    // source); assigning a cell to itself leaves it unchanged.
    Item& operator=(Item&& other) noexcept;
    ~Item() = default;

    kelbo2_value_type_enum GetType() const noexcept { return m_eValueType; }
    // The text of a string cell, else null.
    const BasicString* GetString() const noexcept;
    // The value of a float cell, else null.
    const float* GetFloat() const noexcept;

private:
    kelbo2_value_type_enum m_eValueType = KELBO2_VALUE_NULL;
    BasicString m_strValue;
    float m_fValue = 0.0f;
};

}  // namespace kelbo
