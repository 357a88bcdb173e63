// Rows of a damaged file that the reads leave out, reported once when the
// connection opens: a log line for each, naming the table and the row.
//
// Batches whose begin or end is not an integer time, or whose end lies before
// its begin, are not listed and cannot be selected.  Samples whose time is not
// an integer are not read.  Files of schema version 2 and later cannot hold
// such rows (their tables are strict), so only older files are searched for
// damaged samples, which reads every sample once.
#pragma once

#include "adapter/sqlite/SqliteBackend.h"

namespace historian::sqlite {

// The lines go to the store's log.
void ReportSkippedRows(SqliteStore& rStore);

}  // namespace historian::sqlite
