// The runtime rows that a historical read hands to the access library.
#pragma once

#include <cstdint>

#include "access/IConnection.h"
#include "runtime/Ref.h"

namespace kelbo {

// numRows value arrays of numTags empty slots each, which share a few large
// blocks with their array objects and shared counts instead of taking two
// heap blocks a row: once the rows are converted and let go, the blocks go
// back to the system, and the next read does not fault the heap's pages in
// again under its lock.  A row that the access library replaces is its own.
runtime::Ref<orvid::ObjectArrayArray> MakeRuntimeRows(std::int32_t numRows, std::int32_t numTags);

}  // namespace kelbo
