#include "adapter/Queries.h"

#include <string>

namespace historian {

namespace {

// The selection of a batch by name and hint, ordered so that the first row is
// the answer: a batch whose interval holds the hint (the latest begun of them),
// else the latest begun before the hint, else the earliest.  A running batch
// holds every hint from its begin on.
const std::string kSelectionOrder =
    " ORDER BY CASE WHEN begin_time <= ?2 AND (end_time IS NULL OR end_time >= ?2) THEN 0"
    " WHEN begin_time < ?2 THEN 1 ELSE 2 END,"
    " CASE WHEN begin_time <= ?2 THEN -begin_time ELSE begin_time END, id LIMIT 1";

}  // namespace

Queries::Queries(const Database& database)
    : nodes(database.Prepare("SELECT id, parent, name FROM nodes ORDER BY parent, position, id")),
      tags(database.Prepare("SELECT id, node, name, value_type, step FROM tags ORDER BY node, position, id")),
      latestSample(database.Prepare("SELECT time, value FROM samples WHERE tag = ?1 ORDER BY time DESC LIMIT 1")),
      sampleAtOrBefore(database.Prepare(
          "SELECT time, value FROM samples WHERE tag = ?1 AND time <= ?2 ORDER BY time DESC LIMIT 1")),
      samplesAfter(database.Prepare("SELECT time, value FROM samples WHERE tag = ?1 AND time > ?2 ORDER BY time")),
      samplesBetween(database.Prepare(
          "SELECT time, value FROM samples WHERE tag = ?1 AND time >= ?2 AND time <= ?3 ORDER BY time")),
      batchByName(database.Prepare(
          ("SELECT id, begin_time, end_time FROM batches WHERE name = ?1" + kSelectionOrder).c_str())),
      batchByNameOnNode(database.Prepare(
          ("SELECT id, begin_time, end_time FROM batches WHERE node = ?3 AND name = ?1" + kSelectionOrder).c_str())),
      activeBatches(database.Prepare(
          "SELECT name, begin_time, end_time FROM batches WHERE node = ?1 AND begin_time <= ?3"
          " AND (end_time IS NULL OR end_time >= ?2) ORDER BY begin_time, id")),
      batchValue(database.Prepare("SELECT value FROM batch_values WHERE batch = ?1 AND tag = ?2")) {}

}  // namespace historian
