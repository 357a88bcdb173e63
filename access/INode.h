#pragma once

#include <cstdint>

#include "runtime/DateTime.h"
#include "runtime/Ref.h"
#include "runtime/String.h"
#include "access/BatchInfo.h"
#include "access/ITag.h"

namespace orvid {

// A node of the process-data system's tree: it has child nodes, tags and
// batches.  Indexes are 0-based; every failure is an exception.
class INode {
public:
    virtual ~INode() = default;
    // The node's name; may be null.
    virtual runtime::String GetName() = 0;
    virtual std::int32_t GetNumNodes() = 0;
    virtual std::int32_t GetNumTags() = 0;
    virtual runtime::Ref<INode> GetNode(std::int32_t index) = 0;
    virtual runtime::Ref<ITag> GetTag(std::int32_t index) = 0;
    // The batches active on the node between start and end; null for none.
    virtual runtime::Ref<BatchInfoList> GetActiveBatches(runtime::DateTime start, runtime::DateTime end) = 0;
    // The batch of that name that the hint selects.
    virtual BatchInfo GetBatchInfo(const runtime::String& name, runtime::DateTime hint) = 0;
};

}  // namespace orvid
