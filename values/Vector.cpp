/*
 * Sizes the cell array once, default-constructing each Item as null.
 */
#include "values/Vector.h"

#include <cstddef>

namespace kelbo {

Vector::Vector(std::uint64_t uLength) : m_vecItems(static_cast<std::size_t>(uLength)) {}

}  // namespace kelbo
