// Writes a new historian file: the schema, then nodes, tags, samples, batches
// and batch values, all in one transaction with statements prepared once.
// The file is written beside its final path and moved there by Commit, so a
// failed or abandoned write never leaves a partial historian behind.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "adapter/core/PlantCounts.h"
#include "adapter/sqlite/Database.h"
#include "adapter/sqlite/TagValue.h"

namespace plant {

// A stored value: a number for float and double tags, an integer, or a text.
using StoredValue = std::variant<double, std::int64_t, std::string>;

using WriteCounts = historian::PlantCounts;

class HistorianWriter {
public:
    // Replaces nothing yet: any file at `path` is replaced only by Commit.
    explicit HistorianWriter(std::string path);
    ~HistorianWriter();
    HistorianWriter(const HistorianWriter&) = delete;
    HistorianWriter& operator=(const HistorianWriter&) = delete;

    // Each returns the new row's id.  Positions follow the order of the calls.
    std::int64_t AddNode(std::optional<std::int64_t> parent, std::string_view name);
    std::int64_t AddTag(std::int64_t node, std::string_view name, historian::TagValueType type, bool step = false);
    // Times are milliseconds since 1970-01-01 00:00:00 UTC.
    void AddSample(std::int64_t tag, std::int64_t time, const StoredValue& value);
    // No end: the batch is running.
    std::int64_t AddBatch(std::int64_t node, std::string_view name, std::int64_t begin, std::optional<std::int64_t> end);
    void AddBatchValue(std::int64_t batch, std::int64_t tag, const StoredValue& value);

    // Ends the transaction, closes the file and moves it to its path.
    void Commit();

    const WriteCounts& Counts() const noexcept { return m_counts; }

private:
    struct Statements;

    std::string m_path;
    std::string m_workPath;
    std::unique_ptr<historian::sqlite::Database> m_hDatabase;
    std::unique_ptr<Statements> m_hStatements;
    std::map<std::int64_t, std::int64_t> m_nextNodePosition;  // by parent; 0 for the top level
    std::map<std::int64_t, std::int64_t> m_nextTagPosition;   // by node
    WriteCounts m_counts;
};

}  // namespace plant
