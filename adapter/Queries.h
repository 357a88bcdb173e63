// Every statement that a connection runs, prepared once for each of its
// SQLite connections.  All SQL of the reads is here, and every value reaches
// it as a bound parameter.
//
// Rows that a damaged file may hold are left out here: samples whose time is
// not an integer, and batches whose begin or end is not an integer or whose
// end lies before its begin.  The open reports them in the log (see
// HistorianDamage).
#pragma once

#include "adapter/Database.h"
#include "adapter/Statement.h"

namespace historian {

struct Queries {
    explicit Queries(const Database& database);

    // One read transaction: every statement between them sees one snapshot
    // of the file.
    Statement begin;
    Statement commit;
    // The whole tree: nodes grouped by parent, siblings by position; tags
    // grouped by node, by position.
    Statement nodes;          // -> id, parent (NULL at the top), name
    Statement tags;           // -> id, node, name, value_type, step
    // ?1 tag
    Statement latestSample;   // -> time, value of the newest sample
    // ?1 tag, ?2 time: the newest sample at or before the time
    Statement sampleAtOrBefore;  // -> time, value
    // ?1 tag, ?2 time: the samples after the time, oldest first
    Statement samplesAfter;   // -> time, value
    // ?1 tag, ?2 from, ?3 to (both included), oldest first
    Statement samplesBetween;  // -> time, value
    // ?1 name, ?2 hint: the batch that the hint selects among those of the
    // name (see BatchCatalog), anywhere in the tree or on node ?3
    Statement batchByName;        // -> id, begin, end
    Statement batchByNameOnNode;  // -> id, begin, end
    // ?1 node, ?2 from, ?3 to: batches overlapping the range, by begin
    Statement activeBatches;  // -> name, begin, end
    // ?1 batch, ?2 tag
    Statement batchValue;     // -> value
};

// The condition that a batch row is sound, for queries of the batches table.
extern const char* const kSoundBatch;

}  // namespace historian
