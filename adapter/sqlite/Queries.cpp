#include "adapter/sqlite/Queries.h"

#include <string>

namespace historian::sqlite {

const char* const kSoundBatch =
    "typeof(begin_time) = 'integer' AND (end_time IS NULL OR (typeof(end_time) = 'integer' AND end_time >= begin_time))";

// The conditions that keep a sample whose time is not an integer out of a
// version 1 file's reads: a text or blob sorts above every number, so an
// upper bound keeps it out of the index range; a real is filtered row by row.
// A version 2 table is STRICT and holds integer times only; there the filter,
// run for every row, would cost about a tenth of a read.
struct SampleFilter {
    std::string filter;  // the condition on every row
    std::string upper;   // the upper bound, for queries that have none
    std::string Select() const { return "SELECT time, value FROM samples WHERE tag = ?1" + filter; }
};

namespace {

SampleFilter SampleFilterFor(int schemaVersion) {
    if (schemaVersion >= 2) return {"", ""};
    return {" AND typeof(time) = 'integer'", " AND time <= 9223372036854775807"};
}

// The selection of a batch by name and hint, ordered so that the first row of
// the name is the answer: a batch whose interval holds the hint (the latest
// begun of them), else the latest begun before the hint, else the earliest.
// A running batch holds every hint from its begin on.
const std::string kSelectionOrder =
    " ORDER BY CASE WHEN begin_time <= ?2 AND (end_time IS NULL OR end_time >= ?2) THEN 0"
    " WHEN begin_time < ?2 THEN 1 ELSE 2 END,"
    " CASE WHEN begin_time <= ?2 THEN -begin_time ELSE begin_time END, id";

// The names in [?1, ?4), by the index on the name.  A blob sorts above every
// text, so without an upper bound the range holds every text.
const std::string kNameRange = "name >= ?1 AND name < coalesce(?4, x'')";

std::string Sound(const std::string& sql) { return sql + " AND " + kSoundBatch; }

}  // namespace

Queries::Queries(const Database& database, int schemaVersion)
    : Queries(database, schemaVersion, SampleFilterFor(schemaVersion)) {}

Queries::Queries(const Database& database, int schemaVersion, const SampleFilter& samples)
    : begin(database.Prepare("BEGIN")),
      commit(database.Prepare("COMMIT")),
      nodes(database.Prepare(schemaVersion >= 2 ? "SELECT id, parent, position, name FROM nodes"
                                                : "SELECT id, parent, position, name FROM nodes"
                                                  " ORDER BY parent, position, id")),
      tags(database.Prepare(schemaVersion >= 2 ? "SELECT id, node, position, name, value_type, step FROM tags"
                                               : "SELECT id, node, position, name, value_type, step FROM tags"
                                                 " ORDER BY node, position, id")),
      treeInFileOrder(schemaVersion >= 2),
      latestSample(database.Prepare((samples.Select() + samples.upper + " ORDER BY time DESC LIMIT 1").c_str())),
      latestSamplesOfRange(database.Prepare(
          ("SELECT t.id, (SELECT value FROM samples WHERE tag = t.id" + samples.filter + samples.upper +
           " ORDER BY time DESC LIMIT 1) FROM tags AS t WHERE t.id >= ?1 AND t.id <= ?2 ORDER BY t.id")
              .c_str())),
      sampleAtOrBefore(database.Prepare((samples.Select() + " AND time <= ?2 ORDER BY time DESC LIMIT 1").c_str())),
      samplesAfter(database.Prepare((samples.Select() + " AND time > ?2" + samples.upper + " ORDER BY time").c_str())),
      samplesBetween(database.Prepare((samples.Select() + " AND time >= ?2 AND time <= ?3 ORDER BY time").c_str())),
      batchByName(database.Prepare(
          (Sound("SELECT id, begin_time, end_time, name FROM batches WHERE " + kNameRange) + kSelectionOrder).c_str())),
      batchByNameOnNode(database.Prepare(
          (Sound("SELECT id, begin_time, end_time, name FROM batches WHERE node = ?3 AND " + kNameRange) +
           kSelectionOrder)
              .c_str())),
      activeBatches(database.Prepare(
          Sound("SELECT name, begin_time, end_time FROM batches WHERE node = ?1 AND begin_time <= ?3"
                " AND (end_time IS NULL OR end_time >= ?2)")
              .append(" ORDER BY begin_time, id")
              .c_str())),
      batchValue(database.Prepare("SELECT value FROM batch_values WHERE batch = ?1 AND tag = ?2")) {}

}  // namespace historian::sqlite
