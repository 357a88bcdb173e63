#include "values/Matrix.h"

#include <cstddef>
#include <utility>

namespace kelbo {

// The slot array is a member, so if making a row throws, its destructor runs
// and frees the rows already made before the exception leaves.
Matrix::Matrix(std::uint64_t uNumRows, std::uint64_t uNumColumns)
    : m_uNumRows(uNumRows),
      m_uNumColumns(uNumColumns),
      m_pRows(std::make_unique<std::unique_ptr<Vector>[]>(static_cast<std::size_t>(uNumRows))) {
    for (std::uint64_t uRow = 0; uRow < m_uNumRows; ++uRow) {
        m_pRows[uRow] = std::make_unique<Vector>(m_uNumColumns);
    }
}

Matrix::Matrix(std::uint64_t uNumRows)
    : m_uNumRows(uNumRows),
      m_uNumColumns(0),
      m_pRows(std::make_unique<std::unique_ptr<Vector>[]>(static_cast<std::size_t>(uNumRows))) {}

// Released slots are empty and hold nothing to free.
Matrix::~Matrix() = default;

std::unique_ptr<Vector> Matrix::ReleaseRow(std::uint64_t uRowIndex) noexcept { return std::move(m_pRows[uRowIndex]); }

void Matrix::PutRow(std::uint64_t uRowIndex, std::unique_ptr<Vector> pRow) noexcept {
    m_pRows[uRowIndex] = std::move(pRow);
}

}  // namespace kelbo
