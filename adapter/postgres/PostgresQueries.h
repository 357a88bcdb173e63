// Every statement of the server backend.  All SQL of the reads is here; every
// value reaches it as a bound parameter.  Each is prepared once per session,
// or, for a pooler in transaction mode, sent unnamed with its parameters, so
// that nothing of it outlives the read's transaction.
//
// The read's DateStyle is ISO, so the text of a timestamptz in a setting
// reads back as the same instant.
//
// A read names all its tags at once as an int8[] ($1) and gets one statement
// for all of them (one for each value column that their types use).  Results
// that come per tag carry the tag's position in that array (1-based, "ord")
// and arrive grouped by it in time order: the nested loop over the array's
// elements and the ordered subquery keep that order without a sort of the
// whole result, which would cost memory and time; the reader checks it row
// by row.
#pragma once

namespace historian::postgres {

struct StatementText {
    const char* name;
    const char* sql;
    int parameterCount;
    unsigned parameterTypes[3];
    // For the statements whose results grow with the time range read: a
    // COPY of the rows in binary, which libpq streams without making a
    // result of every row as single-row mode does, and which costs the
    // reader a quarter as much.  COPY takes no parameters, so `sql` first
    // puts them into settings of the transaction, which `copy` reads.
    const char* copy = nullptr;
};

// -> id, parent (NULL at the top), name; the nodes reached from the
//    top, parents before their children, siblings by position; and the
//    count of all nodes
extern const StatementText kTreeNodes;
// -> id, node, name, value_type, step
extern const StatementText kTreeTags;
// $1 tag -> time of the newest sample
extern const StatementText kLatestTime;
// $1 tags -> per tag in order: time, number, integer, text of the newest
//    sample (NULLs for none)
extern const StatementText kCurrent;
// $1 tags, $2 first, $3 last observation -> per tag in order: time, number,
//    integer, text of the newest sample at or before $2, and the same of the
//    first after $3 (NULLs for none)
extern const StatementText kHistoryBounds;
// The statements whose rows grow with the time range read come one for each
// value column, [0] number (float and double tags), [1] integer, [2] text,
// and give that column only: for the tags whose values it holds.
//
// $1 tags, $2 first, $3 last observation -> ord, time, value: per tag the
//    samples after $2 up to $3.  Apart from kHistoryBounds, so that each of
//    its many rows passes through one subquery only.
extern const StatementText kHistory[3];
// $1 name, $2 hint [, $3 node] -> id, begin, end of the batch that the hint
//    selects (see BatchCatalog.h)
extern const StatementText kBatchByName;
extern const StatementText kBatchByNameOnNode;
// $1 node, $2 from, $3 to -> name, begin, end of the batches overlapping it
extern const StatementText kActiveBatches;
// $1 tags, $2 batch -> per tag in order: number, integer, text
extern const StatementText kBatchValues;
// $1 tags, $2 from, $3 to (both included) -> ord, time, value
extern const StatementText kDiscrete[3];

extern const StatementText* const kAllStatements[15];

}  // namespace historian::postgres
