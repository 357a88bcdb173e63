// Reads the faults of a scenario file against its tree: every fault names an
// operation, the node or tag it belongs to (by path), when it fires and what
// it does.
#pragma once

#include "adapter/scenario/ScenarioModel.h"
#include "adapter/scenario/ValueReader.h"

namespace historian::scenario {

class FaultReader {
public:
    FaultReader(const ValueReader& values, const ScenarioModel& model) noexcept
        : m_values(values), m_rDocument(values.Document()), m_rModel(model) {}

    FaultModel Fault(const JsonCursor& cursor) const;

private:
    void Target(const JsonCursor& cursor, FaultModel& rFault) const;
    void Action(const JsonCursor& cursor, FaultModel& rFault) const;
    void Returns(const JsonCursor& cursor, FaultModel& rFault) const;

    const ValueReader& m_values;
    const JsonDocument& m_rDocument;
    const ScenarioModel& m_rModel;
};

}  // namespace historian::scenario
