#include "adapter/postgres/PostgresQueries.h"

#include "adapter/postgres/PostgresParameters.h"

namespace historian::postgres {

#define KELBO_SAMPLE_COLUMNS "time, number, integer, text"
#define KELBO_TAG_LIST "unnest($1::int8[]) WITH ORDINALITY AS t(id, ord)"
// The parameters of a COPY, as settings of the transaction, and read back.
#define KELBO_COPY_PARAMETERS                                                                       \
    "SELECT set_config('kelbo.p1', $1::text, true), set_config('kelbo.p2', $2::text, true),"        \
    " set_config('kelbo.p3', $3::text, true)"
#define KELBO_COPIED_TAG_LIST "unnest(current_setting('kelbo.p1')::int8[]) WITH ORDINALITY AS t(id, ord)"
#define KELBO_P2 "current_setting('kelbo.p2')::timestamptz"
#define KELBO_P3 "current_setting('kelbo.p3')::timestamptz"
#define KELBO_COPY(query) "COPY (" query ") TO STDOUT (FORMAT binary)"
// The selection of a batch by name and hint, ordered so that the first row is
// the answer: a batch whose interval holds the hint (the latest begun of
// them), else the latest begun before the hint, else the earliest.
#define KELBO_SELECTION_ORDER                                                                   \
    " ORDER BY CASE WHEN begin_time <= $2 AND (end_time IS NULL OR end_time >= $2) THEN 0"      \
    " WHEN begin_time < $2 THEN 1 ELSE 2 END,"                                                   \
    " CASE WHEN begin_time <= $2 THEN $2 - begin_time ELSE begin_time - $2 END, id LIMIT 1"

const StatementText kTreeNodes{
    "tree_nodes",
    "WITH RECURSIVE tree (id, parent, position, name, depth) AS ("
    " SELECT id, parent, position, name, 0 FROM nodes WHERE parent IS NULL"
    " UNION ALL SELECT n.id, n.parent, n.position, n.name, tree.depth + 1"
    " FROM nodes n JOIN tree ON n.parent = tree.id)"
    " SELECT id, parent, name, (SELECT count(*) FROM nodes) FROM tree"
    " ORDER BY depth, parent, position, id",
    0,
    {}};

const StatementText kTreeTags{"tree_tags",
                              "SELECT id, node, name, value_type, step FROM tags ORDER BY node, position, id", 0, {}};

const StatementText kLatestTime{"latest_time", "SELECT time FROM samples WHERE tag = $1 ORDER BY time DESC LIMIT 1", 1,
                                {kInt8Oid}};

const StatementText kCurrent{
    "current",
    "SELECT s.time, s.number, s.integer, s.text FROM " KELBO_TAG_LIST
    " LEFT JOIN LATERAL (SELECT " KELBO_SAMPLE_COLUMNS " FROM samples WHERE tag = t.id ORDER BY time DESC LIMIT 1) s"
    " ON true ORDER BY t.ord",
    1,
    {kInt8ArrayOid}};

const StatementText kHistoryBounds{
    "history_bounds",
    "SELECT b.time, b.number, b.integer, b.text, a.time, a.number, a.integer, a.text FROM " KELBO_TAG_LIST
    " LEFT JOIN LATERAL (SELECT " KELBO_SAMPLE_COLUMNS " FROM samples WHERE tag = t.id AND time <= $2"
    " ORDER BY time DESC LIMIT 1) b ON true"
    // Samples after the runtime's last millisecond are all read at it, and
    // a walk that reaches it takes the newest of them, as the file's does.
    " LEFT JOIN LATERAL ((SELECT " KELBO_SAMPLE_COLUMNS " FROM samples WHERE tag = t.id AND time > $3"
    " AND $3 < '9999-12-31 23:59:59.999+00' ORDER BY time LIMIT 1)"
    " UNION ALL (SELECT " KELBO_SAMPLE_COLUMNS
    " FROM samples WHERE tag = t.id AND time > $3 AND $3 >= '9999-12-31 23:59:59.999+00'"
    " ORDER BY time DESC LIMIT 1)) a ON true ORDER BY t.ord",
    3,
    {kInt8ArrayOid, kTimestampTzOid, kTimestampTzOid}};

// One COPY per value column: the tags of a read whose values it holds, and
// that column only, since every further column of a row costs the server
// about a tenth more, even when NULL.
// A history read takes the samples after its start (the one at or before it
// comes with the bounds), discrete data those from its start on.
#define KELBO_SAMPLES_COPY(name, column, after)                                                                \
    StatementText {                                                                                            \
        name, KELBO_COPY_PARAMETERS, 3, {kInt8ArrayOid, kTimestampTzOid, kTimestampTzOid},                      \
            KELBO_COPY("SELECT t.ord, s.time, s." column " FROM " KELBO_COPIED_TAG_LIST                         \
                       " CROSS JOIN LATERAL (SELECT time, " column " FROM samples WHERE tag = t.id AND time " after \
                       " " KELBO_P2 " AND time <= " KELBO_P3 " ORDER BY time) s")                              \
    }
#define KELBO_HISTORY_COPY(name, column) KELBO_SAMPLES_COPY(name, column, ">")
#define KELBO_DISCRETE_COPY(name, column) KELBO_SAMPLES_COPY(name, column, ">=")

const StatementText kHistory[3] = {KELBO_HISTORY_COPY("history_numbers", "number"),
                                   KELBO_HISTORY_COPY("history_integers", "integer"),
                                   KELBO_HISTORY_COPY("history_texts", "text")};

const StatementText kBatchByName{"batch_by_name",
                                 "SELECT id, begin_time, end_time FROM batches WHERE name = $1" KELBO_SELECTION_ORDER,
                                 2,
                                 {kTextOid, kTimestampTzOid}};

const StatementText kBatchByNameOnNode{
    "batch_by_name_on_node",
    "SELECT id, begin_time, end_time FROM batches WHERE node = $3 AND name = $1" KELBO_SELECTION_ORDER,
    3,
    {kTextOid, kTimestampTzOid, kInt8Oid}};

const StatementText kActiveBatches{
    "active_batches",
    "SELECT name, begin_time, end_time FROM batches WHERE node = $1 AND begin_time <= $3"
    " AND (end_time IS NULL OR end_time >= $2) ORDER BY begin_time, id",
    3,
    {kInt8Oid, kTimestampTzOid, kTimestampTzOid}};

const StatementText kBatchValues{
    "batch_values",
    "SELECT v.number, v.integer, v.text FROM " KELBO_TAG_LIST
    " LEFT JOIN batch_values v ON v.batch = $2 AND v.tag = t.id ORDER BY t.ord",
    2,
    {kInt8ArrayOid, kInt8Oid}};

const StatementText kDiscrete[3] = {KELBO_DISCRETE_COPY("discrete_numbers", "number"),
                                    KELBO_DISCRETE_COPY("discrete_integers", "integer"),
                                    KELBO_DISCRETE_COPY("discrete_texts", "text")};

const StatementText* const kAllStatements[15] = {
    &kTreeNodes,   &kTreeTags,    &kLatestTime,  &kCurrent,     &kHistoryBounds,    &kHistory[0],    &kHistory[1],
    &kHistory[2],  &kBatchByName, &kBatchByNameOnNode, &kActiveBatches, &kBatchValues, &kDiscrete[0], &kDiscrete[1],
    &kDiscrete[2]};

}  // namespace historian::postgres
