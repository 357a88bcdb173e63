// The faults of one connection and how often their operations have been
// called.  A fault counts the calls of its operation on its node or tag (for
// a read: the reads that include its tag) from the open on, and fires on the
// call it names or on every call: it first waits, then raises or hands its
// change of the read's result to the caller.  The same calls in the same
// order thus always meet the same faults.  Safe for use by several threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "adapter/scenario/ScenarioModel.h"

namespace historian::scenario {

class FaultBook {
public:
    explicit FaultBook(const ScenarioModel& model);

    // A call of an operation of the connection (both null), of a node or of a
    // tag.  Throws InvalidOperationException with a fault's message; else
    // gives the last fault that fired with another result, or null.
    const FaultModel* Call(Operation operation, const NodeModel* pNode, const TagModel* pTag);

    // A read of the tags: as Call, and gives the faults that fired and change
    // what the read hands back, in the order of the file.
    std::vector<const FaultModel*> CallRead(Operation operation, const std::vector<const TagModel*>& tags);

private:
    template <class Matches>
    std::vector<const FaultModel*> Fire(Operation operation, Matches matches);

    const ScenarioModel& m_rModel;
    std::mutex m_mutex;
    std::vector<std::int64_t> m_calls;  // per fault
};

}  // namespace historian::scenario
