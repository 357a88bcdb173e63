// What a test scripts: the tree the scripted access library offers, which of
// its calls raise, and the hooks that stand in for the reads and the batch
// queries.  Scripts are plain values; build them with Node(...) and Tag(...).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Fault.h"
#include "access/BatchInfo.h"
#include "access/IConnection.h"
#include "runtime/DateTime.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace scripted {

struct TagScript {
    std::string label;               // how the call log names the tag
    runtime::String name;            // what GetName returns; may be null
    runtime::DateTime updateTime;    // what GetUpdateTime returns
    Fault failName;
    Fault failUpdateTime;

    TagScript& NamedAs(runtime::String value);
    TagScript& NullName();
    TagScript& FailName(Fault fault);
    TagScript& UpdatedAt(runtime::DateTime value);
    TagScript& FailUpdateTime(Fault fault);
};

struct NodeScript {
    using ActiveBatchesHook =
        std::function<runtime::Ref<orvid::BatchInfoList>(runtime::DateTime start, runtime::DateTime end)>;
    using BatchInfoHook = std::function<orvid::BatchInfo(const runtime::String& name, runtime::DateTime hint)>;

    std::string label;               // how the call log names the node
    runtime::String name;            // what GetName returns; may be null
    std::vector<NodeScript> children;
    std::vector<TagScript> tags;
    Fault failName;
    Fault failNumNodes;
    Fault failNumTags;
    std::map<std::int32_t, Fault> failNode;  // by index of GetNode
    std::map<std::int32_t, Fault> failTag;   // by index of GetTag
    // Counts that lie; an index beyond the real children raises
    // ArgumentOutOfRangeException as a real collection does.
    std::optional<std::int32_t> reportedNodes;
    std::optional<std::int32_t> reportedTags;
    // Unset: GetActiveBatches returns null and GetBatchInfo raises.
    ActiveBatchesHook activeBatches;
    BatchInfoHook batchInfo;

    NodeScript& Nodes(std::vector<NodeScript> value);
    NodeScript& Tags(std::vector<TagScript> value);
    NodeScript& NamedAs(runtime::String value);
    NodeScript& NullName();
    NodeScript& FailName(Fault fault);
    NodeScript& FailNumNodes(Fault fault);
    NodeScript& FailNumTags(Fault fault);
    NodeScript& FailNode(std::int32_t index, Fault fault);
    NodeScript& FailTag(std::int32_t index, Fault fault);
    NodeScript& ReportNodes(std::int32_t count);
    NodeScript& ReportTags(std::int32_t count);
    NodeScript& OnActiveBatches(ActiveBatchesHook hook);
    NodeScript& OnBatchInfo(BatchInfoHook hook);
};

// A node or tag whose name is its label.
NodeScript Node(const std::string& label);
TagScript Tag(const std::string& label);

using ReadCurrentHook =
    std::function<void(const runtime::Ref<orvid::ITagArray>& tags, const runtime::Ref<runtime::ObjectArray>& values)>;
using ReadHistoricalHook =
    std::function<void(const runtime::Ref<orvid::ITagArray>& tags, const runtime::Ref<orvid::ObjectArrayArray>& rows,
                       runtime::DateTime start, runtime::TimeSpan interval)>;
using ReadBatchHook =
    std::function<void(const runtime::Ref<orvid::ITagArray>& tags, const runtime::Ref<runtime::ObjectArray>& values,
                       const runtime::String& batch, runtime::DateTime hint)>;
using ReadDiscreteHook =
    std::function<void(const runtime::Ref<orvid::ITagArray>& tags, const runtime::Ref<orvid::ObjectArrayArray>& data,
                       const runtime::String& batch, runtime::DateTime hint)>;

struct ConnectionScript {
    std::vector<NodeScript> nodes;   // the top-level nodes, in enumeration order
    Fault failCreate;                // the factory raises
    Fault failNodes;
    Fault failGetEnumerator;
    std::map<int, Fault> failMoveNext;  // by 0-based ordinal of the MoveNext call
    std::map<int, Fault> failCurrent;   // by 0-based ordinal of the Current call
    Fault failEnumeratorDispose;
    std::map<int, Fault> failLog;       // by 0-based ordinal of the LogMessage call
    Fault failDispose;
    runtime::DateTime currentTime;
    Fault failCurrentTime;
    // Unset: the read leaves every slot as it is.
    ReadCurrentHook readCurrent;
    ReadHistoricalHook readHistorical;
    ReadBatchHook readBatch;
    ReadDiscreteHook readDiscrete;
};

// One read as the access library received it.
struct ReadCall {
    std::string operation;                 // "ReadCurrentData", "ReadHistoricalData", ...
    std::vector<std::string> tags;         // labels of the tag array, "<null>" for a null entry
    std::int32_t length = 0;               // slots of the value array, or rows of the outer array
    std::vector<std::int32_t> rowLengths;  // historical: length of each row, -1 for a null row
    runtime::String batch;
    runtime::DateTime time;                // start or hint
    runtime::TimeSpan interval;
};

}  // namespace scripted
