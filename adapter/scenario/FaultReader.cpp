/*
 * Turns one JSON object into a FaultModel, or throws with the place of what is wrong. Fault checks
 * the keys once, then Target settles the operation and its node or tag, and Action reads the
 * change to the result, leaving `returns` to Returns. Action and Returns choose their rules by the
 * operation and tag that Target stored, so this order is fixed. Failures leave by exception, so
 * the code after a check may rely on it.
 */
#include "adapter/scenario/FaultReader.h"

#include <limits>

#include "adapter/core/HistorianTime.h"
#include "adapter/scenario/ObjectView.h"

namespace historian::scenario {

namespace {

// The values index kOwners in Target: a new owner needs its message at the same position.
enum class Owner { Connection, Node, Tag, NodeOrTag };

struct OperationInfo {
    Operation operation;
    Owner owner;
    // Lets an operation of the connection name a tag, which then narrows the fault to reads that
    // include it.
    bool read;
};

// Both the lookup by name and the list in the error message come from this table, so an operation
// left out of it is unknown to scenario files.
constexpr OperationInfo kOperations[] = {
    {Operation::Nodes, Owner::Connection, false},
    {Operation::MoveNext, Owner::Connection, false},
    {Operation::CurrentTime, Owner::Connection, false},
    {Operation::ReadCurrentData, Owner::Connection, true},
    {Operation::ReadHistoricalData, Owner::Connection, true},
    {Operation::ReadBatchData, Owner::Connection, true},
    {Operation::ReadDiscreteData, Owner::Connection, true},
    {Operation::LogMessage, Owner::Connection, false},
    {Operation::Dispose, Owner::Connection, false},
    {Operation::GetName, Owner::NodeOrTag, false},
    {Operation::GetNumNodes, Owner::Node, false},
    {Operation::GetNumTags, Owner::Node, false},
    {Operation::GetNode, Owner::Node, false},
    {Operation::GetTag, Owner::Node, false},
    {Operation::GetActiveBatches, Owner::Node, false},
    {Operation::GetBatchInfo, Owner::Node, false},
    {Operation::GetUpdateTime, Owner::Tag, false},
};

std::string OperationList() {
    std::string list;
    for (const auto& info : kOperations) list += (list.empty() ? "" : ", ") + std::string(OperationName(info.operation));
    return list;
}

}  // namespace

FaultModel FaultReader::Fault(const JsonCursor& cursor) const {
    const ObjectView view(m_rDocument, cursor,
                          {"description", "operation", "node", "tag", "call", "delay", "raise", "value", "replaceRow",
                           "nullRow", "shortRow", "row", "returns"},
                          "a fault");
    FaultModel fault;
    // The text is checked and then dropped: the fault keeps no description.
    view.Optional("description", [&](const JsonCursor& c) { m_values.Text(c); });
    Target(cursor, fault);
    view.Optional("call", [&](const JsonCursor& c) { fault.call = m_values.Count(c, 1); });
    view.Optional("delay", [&](const JsonCursor& c) {
        fault.delayMilliseconds = m_values.Duration(c, kMaxDelayMilliseconds);
    });
    view.Optional("raise", [&](const JsonCursor& c) { fault.raise = m_values.Text(c); });
    Action(cursor, fault);
    // A delay of 0 counts as no delay, so a fault with only an operation and "delay": 0 is
    // refused. A `returns` of null passes, since Action sets the action even when there is no
    // object to hand back.
    if (!fault.raise && fault.delayMilliseconds == 0 && fault.action == FaultAction::None) {
        m_rDocument.Fail(cursor, "a fault does something: raise, delay, value, replaceRow, nullRow, shortRow or returns");
    }
    // A delay may go with raise; only a changed result may not.
    if (fault.raise && fault.action != FaultAction::None) {
        m_rDocument.Fail(cursor, "a fault that raises hands back nothing; give raise or a result, not both");
    }
    return fault;
}

void FaultReader::Target(const JsonCursor& cursor, FaultModel& rFault) const {
    const ObjectView view(m_rDocument, cursor, "a fault", ObjectView::kMembersChecked);
    const std::string name = view.Required("operation", [&](const JsonCursor& c) { return m_values.Text(c); });
    const OperationInfo* pInfo = nullptr;
    for (const auto& info : kOperations) {
        if (name == OperationName(info.operation)) pInfo = &info;
    }
    // Asking for the member again gives the cursor that places the error on it. Fail throws, so
    // pInfo is not null below; the lambda's int only gives Required a result type.
    if (pInfo == nullptr) {
        view.Required("operation", [&](const JsonCursor& c) -> int {
            m_rDocument.Fail(c, "unknown operation '" + name + "'; the operations are " + OperationList());
        });
    }
    rFault.operation = pInfo->operation;
    // The paths are looked up at once, so the tree of m_rModel has to be filled before its faults
    // are read.
    view.Optional("node", [&](const JsonCursor& c) {
        rFault.pNode = FindNode(m_rModel.root, m_values.Text(c));
        if (rFault.pNode == nullptr) m_rDocument.Fail(c, "no node '" + m_values.Text(c) + "' in the tree");
    });
    view.Optional("tag", [&](const JsonCursor& c) {
        rFault.pTag = FindTag(m_rModel.root, m_values.Text(c));
        if (rFault.pTag == nullptr) m_rDocument.Fail(c, "no tag '" + m_values.Text(c) + "' in the tree");
    });
    const bool node = rFault.pNode != nullptr;
    const bool tag = rFault.pTag != nullptr;
    // For GetName, giving both or neither makes node != tag false, so exactly one passes.
    // ReadCurrentData passes with a tag or with nothing, CurrentTime only with nothing.
    const bool fits = pInfo->owner == Owner::Connection   ? !node && (pInfo->read || !tag)
                      : pInfo->owner == Owner::Node       ? node && !tag
                      : pInfo->owner == Owner::Tag        ? tag && !node
                                                          : node != tag;
    if (!fits) {
        static const char* const kOwners[] = {
            "is an operation of the connection: it takes no node, and a tag only for a read",
            "is an operation of a node: it needs 'node' and takes no 'tag'",
            "is an operation of a tag: it needs 'tag' and takes no 'node'",
            "is an operation of a node or a tag: it needs one of 'node' and 'tag'"};
        m_rDocument.Fail(cursor, name + " " + kOwners[static_cast<int>(pInfo->owner)]);
    }
}

void FaultReader::Action(const JsonCursor& cursor, FaultModel& rFault) const {
    const ObjectView view(m_rDocument, cursor, "a fault", ObjectView::kMembersChecked);
    const char* action = view.OnlyOne({"value", "replaceRow", "nullRow", "shortRow", "returns"});
    const Operation op = rFault.operation;
    // These four must match the operations marked as reads in kOperations; a new read has to be
    // added in both places.
    const bool read = op == Operation::ReadCurrentData || op == Operation::ReadHistoricalData ||
                      op == Operation::ReadBatchData || op == Operation::ReadDiscreteData;
    const bool historical = op == Operation::ReadHistoricalData;
    // Checked before the early return, so a stray row is refused even in a fault that only raises
    // or delays.
    view.Optional("row", [&](const JsonCursor& c) {
        if (!historical) m_rDocument.Fail(c, "'row' names an observation of ReadHistoricalData only");
        rFault.rowIndex = m_values.Count(c, 0, std::numeric_limits<std::int32_t>::max());
    });
    if (action == nullptr) return;
    const std::string name = action;
    // Puts the message at the action's member. It throws, so each call below guards the lines that
    // follow it.
    const auto fail = [&](const std::string& message) {
        view.Required(action, [&](const JsonCursor& c) -> int { m_rDocument.Fail(c, message); });
    };
    // Comes before the test for reads, because the operations that take `returns` are not reads;
    // Returns refuses the others.
    if (name == "returns") {
        rFault.action = FaultAction::Returns;
        view.Required("returns", [&](const JsonCursor& c) { Returns(c, rFault); });
        return;
    }
    if (!read) fail("'" + name + "' changes what a read hands back; " + OperationName(op) + " is no read");
    // Open to all four reads, and `row` is not demanded even for ReadHistoricalData.
    if (name == "value") {
        if (rFault.pTag == nullptr) fail("'value' needs the 'tag' whose value it replaces");
        rFault.action = FaultAction::Value;
        rFault.value = view.Required("value", [&](const JsonCursor& c) { return m_values.RuntimeValue(c); });
        return;
    }
    // The current and batch reads fill the caller's array in place: only the
    // rows of the two-dimensional reads can be replaced.
    if (!historical && op != Operation::ReadDiscreteData) fail("'" + name + "' is for ReadHistoricalData and ReadDiscreteData");
    // A historical row is picked by its index, a discrete one by its tag. The test relies on
    // rowIndex being negative until 'row' is read.
    if (historical && rFault.rowIndex < 0) fail("'" + name + "' of ReadHistoricalData needs the 'row' it changes");
    if (!historical && rFault.pTag == nullptr) fail("'" + name + "' of ReadDiscreteData needs the 'tag' whose row it changes");
    if (name == "nullRow") {
        if (!view.Required("nullRow", [&](const JsonCursor& c) { return m_values.Flag(c); })) fail("'nullRow' is true");
        rFault.action = FaultAction::NullRow;
    } else if (name == "replaceRow") {
        rFault.action = FaultAction::ReplaceRow;
        view.Required("replaceRow", [&](const JsonCursor& c) {
            if (!c.Value().is_array()) m_rDocument.Fail(c, "'replaceRow' is a list of runtime values");
            // Each element gets its own cursor, so an error in the third value is placed at index
            // 2. An empty list passes and leaves the row empty.
            for (std::size_t i = 0; i < c.Value().size(); ++i) {
                rFault.row.push_back(m_values.RuntimeValue(JsonCursor(c, i, c.Value()[i])));
            }
        });
    } else {
        if (!historical) fail("'shortRow' is for ReadHistoricalData; a discrete row may have any length");
        rFault.action = FaultAction::ShortRow;
        // The limits given to Count keep the cast in range.
        rFault.shortBy = static_cast<std::int32_t>(
            view.Required("shortRow", [&](const JsonCursor& c) {
                return m_values.Count(c, 1, std::numeric_limits<std::int32_t>::max());
            }));
    }
}

// What the operation hands back in place of its own result.
void FaultReader::Returns(const JsonCursor& cursor, FaultModel& rFault) const {
    const Json& value = cursor.Value();
    switch (rFault.operation) {
    case Operation::GetName:
        // For null, `returns` stays unset, and the action alone tells that the name is replaced.
        if (!value.is_null()) rFault.returns = runtime::Object::BoxString(runtime::String::FromUtf8(m_values.Text(cursor)));
        return;
    case Operation::GetNumNodes:
    case Operation::GetNumTags:
        // Negative counts pass: -1 is taken, while 2147483648 and 2.0 are refused.
        if (!value.is_number_integer() || value.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
            value.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
            m_rDocument.Fail(cursor, "a count is a whole number that fits Int32");
        }
        rFault.returns = runtime::Object::BoxInt32(value.get<std::int32_t>());
        return;
    case Operation::CurrentTime:
    case Operation::GetUpdateTime:
        if (value == "min" || value == "max") {
            rFault.returnsTime = value == "min" ? historian::MinUtc() : historian::MaxUtc();
        } else {
            rFault.returnsTime = historian::FromUnixMilliseconds(m_values.Time(cursor));
        }
        return;
    case Operation::GetActiveBatches:
        if (!value.is_null()) m_rDocument.Fail(cursor, "GetActiveBatches returns null only: no batch list");
        return;
    default:
        m_rDocument.Fail(cursor, std::string("'returns' is for GetName, GetNumNodes, GetNumTags, CurrentTime, "
                                             "GetUpdateTime and GetActiveBatches, not ") +
                                     OperationName(rFault.operation));
    }
}

}  // namespace historian::scenario
