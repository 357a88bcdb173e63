// Every statement that a connection runs, prepared once for each of its
// SQLite connections.  All SQL of the reads is here, and every value reaches
// it as a bound parameter.
//
// Rows that a damaged file may hold are left out here: samples whose time is
// not an integer, and batches whose begin or end is not an integer or whose
// end lies before its begin.  The open reports them in the log (see
// HistorianDamage).
#pragma once

#include "adapter/sqlite/Database.h"
#include "adapter/sqlite/Statement.h"

namespace historian::sqlite {

struct SampleFilter;

struct Queries {
    // The sample queries depend on the file's schema version: a version 1
    // file may hold times that are not integers.
    Queries(const Database& database, int schemaVersion);

    // One read transaction: every statement between them sees one snapshot
    // of the file.
    Statement begin;
    Statement commit;
    // The whole tree: nodes grouped by parent, siblings by position; tags
    // grouped by node, by position; unless treeInFileOrder.
    Statement nodes;          // -> id, parent (NULL at the top), position, name
    Statement tags;           // -> id, node, position, name, value_type, step
    // A version 2 file's positions are integers, and its nodes and tags are
    // read in the order they lie in the file and sorted afterwards: that is
    // faster than SQLite's walk of an index with a lookup of every row.  A
    // version 1 file's positions may be of any type, and SQLite orders them.
    bool treeInFileOrder;
    // ?1 tag
    Statement latestSample;   // -> time, value of the newest sample
    // ?1 first, ?2 last tag id: every tag of the range in one statement, by id
    Statement latestSamplesOfRange;  // -> id, value of the newest sample (NULL for none)
    // ?1 tag, ?2 time: the newest sample at or before the time
    Statement sampleAtOrBefore;  // -> time, value
    // ?1 tag, ?2 time: the samples after the time, oldest first
    Statement samplesAfter;   // -> time, value
    // ?1 tag, ?2 from, ?3 to (both included), oldest first
    Statement samplesBetween;  // -> time, value
    // ?1 and ?4 the bounds of the names (?4 null for none), ?2 hint: the
    // batches whose names lie in [?1, ?4), in the order in which the hint
    // selects among those of one name (see BatchCatalog), anywhere in the
    // tree or on node ?3
    Statement batchByName;        // -> id, begin, end, name
    Statement batchByNameOnNode;  // -> id, begin, end, name
    // ?1 node, ?2 from, ?3 to: batches overlapping the range, by begin
    Statement activeBatches;  // -> name, begin, end
    // ?1 batch, ?2 tag
    Statement batchValue;     // -> value

private:
    Queries(const Database& database, int schemaVersion, const SampleFilter& samples);
};

// The condition that a batch row is sound, for queries of the batches table.
extern const char* const kSoundBatch;

}  // namespace historian::sqlite
