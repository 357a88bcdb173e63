// A run of cells whose length is fixed when it is made; the object behind a
// vector handle.  Indexes are not tested here: the exported functions test
// them, and internal callers index within the length they made.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "values/Item.h"

namespace kelbo {

class Vector {
public:
    // uLength null cells.
    explicit Vector(std::uint64_t uLength);
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;

    std::uint64_t GetLength() const noexcept { return m_vecItems.size(); }
    kelbo2_value_type_enum GetType(std::uint64_t uIndex) const noexcept { return m_vecItems[uIndex].GetType(); }
    const BasicString* GetString(std::uint64_t uIndex) const noexcept { return m_vecItems[uIndex].GetString(); }
    const float* GetFloat(std::uint64_t uIndex) const noexcept { return m_vecItems[uIndex].GetFloat(); }

    // Each setter makes the new cell first and moves it into place, so the
    // old text is released and no field of the old cell survives.
    void SetNull(std::uint64_t uIndex) noexcept { m_vecItems[uIndex] = Item(); }
    // Copies the text once, into the new cell.
    void SetString(std::uint64_t uIndex, const BasicString& rstrValue) { m_vecItems[uIndex] = Item(rstrValue); }
    // Takes the text over without copying it.
    void SetString(std::uint64_t uIndex, BasicString&& rstrValue) noexcept {
        m_vecItems[uIndex] = Item(std::move(rstrValue));
    }
    void SetFloat(std::uint64_t uIndex, float fValue) noexcept { m_vecItems[uIndex] = Item(fValue); }

private:
    std::vector<Item> m_vecItems;
};

}  // namespace kelbo
