// The faults of one connection and how often their operations have been
// called.  A fault counts the calls of its operation on its node or tag (for
// a read: the reads that include its tag) from the open on, and fires on the
// call it names or on every call: it first waits, then raises or hands its
// change of the read's result to the caller.  The same calls in the same
// order thus always meet the same faults.  Safe for use by several threads.
//
// The faults are indexed by what they belong to, so that a call costs the
// faults that may fire on it, not all of them: a plant of many tags, each
// with a fault, opens in time linear in its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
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
    // what the read hands back, in the order of the file.  A read that names
    // a tag more than once counts its faults once.
    std::vector<const FaultModel*> CallRead(Operation operation, const std::vector<const TagModel*>& tags);

private:
    struct Target {
        Operation operation;
        const NodeModel* pNode;
        const TagModel* pTag;
        bool operator==(const Target& other) const noexcept {
            return operation == other.operation && pNode == other.pNode && pTag == other.pTag;
        }
    };
    struct TargetHash {
        std::size_t operator()(const Target& target) const noexcept;
    };

    // The indexes of the faults of the target, in the order of the file.
    const std::vector<std::size_t>* FaultsOf(const Target& target) const;
    // Counts the call for each of the faults (indexes in ascending order).
    std::vector<const FaultModel*> Fire(const std::vector<std::size_t>& faults);

    const ScenarioModel& m_rModel;
    std::unordered_map<Target, std::vector<std::size_t>, TargetHash> m_byTarget;
    std::vector<bool> m_readFaults;  // by operation: whether any fault is there
    std::mutex m_mutex;
    std::vector<std::int64_t> m_calls;  // per fault
};

}  // namespace historian::scenario
