/*
 * Gathers row counts and the time span of the samples through separate queries on one connection,
 * with no transaction opened here to hold them to a single state of the file.
 */
#include "adapter/sqlite/FileSummary.h"

namespace historian::sqlite {

FileSummary FileSummary::Read(const Database& database) {
    FileSummary summary;
    summary.nodes = database.QueryInteger("SELECT count(*) FROM nodes");
    summary.tags = database.QueryInteger("SELECT count(*) FROM tags");
    summary.samples = database.QueryInteger("SELECT count(*) FROM samples");
    summary.batches = database.QueryInteger("SELECT count(*) FROM batches");
    summary.runningBatches = database.QueryInteger("SELECT count(*) FROM batches WHERE end_time IS NULL");
    summary.batchValues = database.QueryInteger("SELECT count(*) FROM batch_values");
    Statement range = database.Prepare("SELECT min(time), max(time) FROM samples");
    // min and max without GROUP BY give one row even for an empty table, with nulls in it, so the
    // null test is what leaves hasSamples false.
    if (range.Step() && range.KindOf(0) != ColumnKind::Null) {
        summary.hasSamples = true;
        summary.firstSample = range.ColumnInt64(0);
        summary.lastSample = range.ColumnInt64(1);
    }
    return summary;
}

}  // namespace historian::sqlite
