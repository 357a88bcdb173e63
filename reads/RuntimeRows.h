// The runtime rows that a historical read hands to the access library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "access/IConnection.h"
#include "runtime/Ref.h"
#include "values/CellBlock.h"
#include "values/RowBlocks.h"

namespace kelbo {

// numRows value arrays of numTags empty slots each, which share a few large
// blocks with their array objects and shared counts instead of taking two
// heap blocks a row.  The rows are let go one by one, in order, as they are
// converted; a block whose rows are all gone is handed on for the cells of
// the read, or goes back to the system when the access library still holds
// one of its rows.  A row that the access library replaces is its own.
class RuntimeRows {
public:
    RuntimeRows(std::int32_t numRows, std::int32_t numTags);
    RuntimeRows(const RuntimeRows&) = delete;
    RuntimeRows& operator=(const RuntimeRows&) = delete;
    ~RuntimeRows();

    const runtime::Ref<orvid::ObjectArrayArray>& Rows() const noexcept { return m_hRows; }

    // Lets go of row uRow, the rows before it already let go; a block left
    // without rows is offered to rReuse.
    void LetGo(std::uint64_t uRow, RowBlocks& rReuse);

private:
    runtime::Ref<orvid::ObjectArrayArray> m_hRows;
    std::size_t m_uRowsPerBlock = 1;
    // A hold on each block of rows, null once it was handed on or let go.
    std::vector<CellBlock*> m_vecBlocks;
};

}  // namespace kelbo
