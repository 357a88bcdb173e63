// A scenario as read from its file: a fixed tree of nodes and tags with their
// values and batches, the clock, and the faults to inject.  Nothing in it
// changes once it is read; the only state of a connection over it is the
// fault counters (FaultBook).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/Object.h"
#include "adapter/scenario/Series.h"

namespace historian::scenario {

struct TagModel {
    std::string name;
    ValueType type = ValueType::Double;
    bool step = false;
    runtime::Object current;                  // null: no current value
    std::optional<std::int64_t> updated;      // Unix milliseconds; none: never updated
    Series history;
};

struct NodeModel;

struct BatchModel {
    std::string name;
    std::int64_t begin = 0;               // Unix milliseconds
    std::optional<std::int64_t> end;      // none: still running
    // The batch record: one value per tag.
    std::unordered_map<const TagModel*, runtime::Object> values;
};

// A node keeps no path of its own: in a deep tree the paths of all nodes
// together would grow with the square of the depth.
struct NodeModel {
    NodeModel() = default;
    NodeModel(const NodeModel&) = delete;
    NodeModel& operator=(const NodeModel&) = delete;
    // Frees the nodes below without recursion and without allocating, so
    // that neither a deep tree nor exhausted memory can stop it.
    ~NodeModel();

    // The names from the top joined by "/".
    std::string Path() const;

    std::string name;
    NodeModel* pParent = nullptr;  // null: the root above the top-level nodes
    std::vector<std::unique_ptr<NodeModel>> nodes;
    std::vector<std::unique_ptr<TagModel>> tags;
    std::vector<BatchModel> batches;  // by begin
    // The children and tags by name, for the paths that faults and batch
    // records give; the views point into the names of the items.
    std::unordered_map<std::string_view, const NodeModel*> nodesByName;
    std::unordered_map<std::string_view, const TagModel*> tagsByName;
};

// The access-library operations that a fault can be attached to.
enum class Operation {
    // the connection
    Nodes, MoveNext, CurrentTime, ReadCurrentData, ReadHistoricalData, ReadBatchData, ReadDiscreteData,
    LogMessage, Dispose,
    // a node (GetName also a tag)
    GetName, GetNumNodes, GetNumTags, GetNode, GetTag, GetActiveBatches, GetBatchInfo,
    // a tag
    GetUpdateTime
};

const char* OperationName(Operation operation) noexcept;

// What a fault hands back once it has fired, besides raising or waiting: a
// changed result of a read, or another result of an operation that answers
// with a name, a count, a time or a batch list.
enum class FaultAction { None, Value, ReplaceRow, NullRow, ShortRow, Returns };

struct FaultModel {
    Operation operation = Operation::Nodes;
    const NodeModel* pNode = nullptr;  // the node whose operation it is
    const TagModel* pTag = nullptr;    // the tag whose operation it is, or that a read must include
    std::int64_t call = 0;             // fires on this call (1 = the first); 0: on every call
    std::int64_t delayMilliseconds = 0;
    std::optional<std::string> raise;  // the message of the exception
    FaultAction action = FaultAction::None;
    runtime::Object value;                // FaultAction::Value
    std::vector<runtime::Object> row;     // FaultAction::ReplaceRow
    std::int64_t rowIndex = -1;           // the observation of a historical read; -1: every row
    std::int32_t shortBy = 0;             // FaultAction::ShortRow: slots left off
    // FaultAction::Returns: a String or null for GetName, an Int32 for the
    // counts, null for GetActiveBatches; the date-time for the clocks.
    runtime::Object returns;
    runtime::DateTime returnsTime;
};

struct ScenarioModel {
    std::int64_t now = 0;  // the connection's current time, Unix milliseconds
    NodeModel root;        // unnamed; its nodes are the top-level nodes
    // Every batch of the tree, each node's before those of its children, for
    // the reads that name no node.
    std::vector<const BatchModel*> batches;
    std::vector<FaultModel> faults;
};

// The node or tag at a path below a node ("Unit/Tag"), or null.  From the
// root, the path is the full one.
const NodeModel* FindNode(const NodeModel& from, std::string_view relativePath);
const TagModel* FindTag(const NodeModel& from, std::string_view relativePath);

// The longest wait a fault may ask for, so that a test cannot hang on one.
constexpr std::int64_t kMaxDelayMilliseconds = 10'000;

}  // namespace historian::scenario
