// Row vectors, each allocated on its own so that a row can be handed to the
// host as a vector handle without copying a cell.  The matrix owns the rows
// still in their slots; a released row belongs to whoever took it.  Row
// indexes are not tested here.
#pragma once

#include <cstdint>
#include <memory>

#include "values/Vector.h"

namespace kelbo {

class Matrix {
public:
    // uNumRows rows of uNumColumns null cells, all made at once.  If an
    // allocation fails, what was made is freed and the exception propagates.
    Matrix(std::uint64_t uNumRows, std::uint64_t uNumColumns);
    // uNumRows empty slots, for rows that the caller makes and puts in
    // place with PutRow (those of a read come from RowBlocks).
    explicit Matrix(std::uint64_t uNumRows);
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;
    ~Matrix();

    std::uint64_t GetNumRows() const noexcept { return m_uNumRows; }
    // The row at uRowIndex, which must not have been released.
    Vector& GetRow(std::uint64_t uRowIndex) const noexcept { return *m_pRows[uRowIndex]; }
    // Hands the row over to the caller and leaves its slot empty; null for a
    // row already released.
    std::unique_ptr<Vector> ReleaseRow(std::uint64_t uRowIndex) noexcept;
    // Puts a row into an empty slot (or replaces the row there).
    void PutRow(std::uint64_t uRowIndex, std::unique_ptr<Vector> pRow) noexcept;

private:
    std::uint64_t m_uNumRows;
    std::uint64_t m_uNumColumns;
    std::unique_ptr<std::unique_ptr<Vector>[]> m_pRows;
};

}  // namespace kelbo
