#include "values/Vector.h"

#include <cstddef>
#include <utility>

namespace kelbo {

Vector::Vector(std::uint64_t uLength) : m_vecItems(static_cast<std::size_t>(uLength)) {}

// Each setter makes the new cell first and moves it into place, so the old
// text is released and no field of the old cell survives.

void Vector::SetNull(std::uint64_t uIndex) noexcept { m_vecItems[uIndex] = Item(); }

void Vector::SetString(std::uint64_t uIndex, const BasicString& rstrValue) { m_vecItems[uIndex] = Item(rstrValue); }

void Vector::SetString(std::uint64_t uIndex, BasicString&& rstrValue) noexcept {
    m_vecItems[uIndex] = Item(std::move(rstrValue));
}

void Vector::SetFloat(std::uint64_t uIndex, float fValue) noexcept { m_vecItems[uIndex] = Item(fValue); }

}  // namespace kelbo
