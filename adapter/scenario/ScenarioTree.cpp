/*
 * Answers name, count, child, batch and update-time queries on a scenario's nodes and tags. The
 * work of an operation runs inside Logged, and in most of them Enter comes first: it refuses a
 * disposed connection, counts the call and may give a fault whose result replaces the model's.
 * Nodes and tags keep a plain reference into the model, which the shared state owns, so the state
 * pointer they hold is also what keeps that reference valid.
 */
#include "adapter/scenario/ScenarioTree.h"

#include <string>

#include "adapter/core/HistorianTime.h"
#include "adapter/core/ReadArguments.h"
#include "adapter/scenario/BatchChoice.h"

namespace historian::scenario {

namespace {

// A fault may carry a null result; it becomes an empty name here, and only a non-null one is
// unboxed.
runtime::String ReturnedName(const FaultModel& fault) {
    return fault.returns.IsNull() ? runtime::String() : fault.returns.UnboxString();
}

}  // namespace

runtime::String ScenarioNode::GetName() {
    return m_hState->Logged(u"ScenarioNode::GetName", [&]() -> runtime::String {
        if (const FaultModel* pFault = m_hState->Enter(Operation::GetName, &m_rNode)) return ReturnedName(*pFault);
        return runtime::String::FromUtf8(m_rNode.name);
    });
}

std::int32_t ScenarioNode::GetNumNodes() {
    return m_hState->Logged(u"ScenarioNode::GetNumNodes", [&]() -> std::int32_t {
        // Unboxed with no test for null, unlike a name, so a fault given for a count has to carry
        // a boxed Int32.
        if (const FaultModel* pFault = m_hState->Enter(Operation::GetNumNodes, &m_rNode)) return pFault->returns.UnboxInt32();
        return static_cast<std::int32_t>(m_rNode.nodes.size());
    });
}

std::int32_t ScenarioNode::GetNumTags() {
    return m_hState->Logged(u"ScenarioNode::GetNumTags", [&]() -> std::int32_t {
        if (const FaultModel* pFault = m_hState->Enter(Operation::GetNumTags, &m_rNode)) return pFault->returns.UnboxInt32();
        return static_cast<std::int32_t>(m_rNode.tags.size());
    });
}

runtime::Ref<orvid::INode> ScenarioNode::GetNode(std::int32_t index) {
    return m_hState->Logged(u"ScenarioNode::GetNode", [&]() -> runtime::Ref<orvid::INode> {
        // What Enter gives is dropped: the call is made for its checks and its counting, and the
        // child comes from the model.
        m_hState->Enter(Operation::GetNode, &m_rNode);
        return runtime::New<ScenarioNode>(m_hState, *historian::At(m_rNode.nodes, index, "Node"));
    });
}

runtime::Ref<orvid::ITag> ScenarioNode::GetTag(std::int32_t index) {
    return m_hState->Logged(u"ScenarioNode::GetTag", [&]() -> runtime::Ref<orvid::ITag> {
        m_hState->Enter(Operation::GetTag, &m_rNode);
        return runtime::New<ScenarioTag>(m_hState, *historian::At(m_rNode.tags, index, "Tag"));
    });
}

runtime::Ref<orvid::BatchInfoList> ScenarioNode::GetActiveBatches(runtime::DateTime start, runtime::DateTime end) {
    return m_hState->Logged(u"ScenarioNode::GetActiveBatches", [&]() -> runtime::Ref<orvid::BatchInfoList> {
        // A fault that replaces the result gives a null list, whatever value it carries.
        if (m_hState->Enter(Operation::GetActiveBatches, &m_rNode)) return nullptr;
        return ActiveBatches(m_rNode, start, end);
    });
}

orvid::BatchInfo ScenarioNode::GetBatchInfo(const runtime::String& name, runtime::DateTime hint) {
    return m_hState->Logged(u"ScenarioNode::GetBatchInfo", [&]() -> orvid::BatchInfo {
        m_hState->Enter(Operation::GetBatchInfo, &m_rNode);
        // SelectBatch takes pointers, so the batches are gathered by address, in model order,
        // without being copied.
        std::vector<const BatchModel*> batches;
        for (const BatchModel& batch : m_rNode.batches) batches.push_back(&batch);
        return DescribeBatch(SelectBatch(batches, name, hint, &m_rNode));
    });
}

runtime::String ScenarioTag::GetName() {
    return m_hState->Logged(u"ScenarioTag::GetName", [&]() -> runtime::String {
        if (const FaultModel* pFault = m_hState->Enter(Operation::GetName, nullptr, &m_rTag)) return ReturnedName(*pFault);
        return runtime::String::FromUtf8(m_rTag.name);
    });
}

runtime::DateTime ScenarioTag::GetUpdateTime() {
    return m_hState->Logged(u"ScenarioTag::GetUpdateTime", [&]() -> runtime::DateTime {
        if (const FaultModel* pFault = m_hState->Enter(Operation::GetUpdateTime, nullptr, &m_rTag)) return pFault->returnsTime;
        return m_rTag.updated ? historian::FromUnixMilliseconds(*m_rTag.updated) : historian::MinUtc();
    });
}

// Neither logged nor counted: a disposed connection is first refused by MoveNext. Each enumerator
// starts at its own position 0.
runtime::Ref<runtime::IEnumerator<runtime::Ref<orvid::INode>>> ScenarioNodes::GetEnumerator() {
    return runtime::New<ScenarioNodeEnumerator>(m_hState);
}

bool ScenarioNodeEnumerator::MoveNext() {
    return m_hState->Logged(u"ScenarioNodeEnumerator::MoveNext", [&]() -> bool {
        m_hState->Enter(Operation::MoveNext);
        const std::size_t count = m_hState->hModel->root.nodes.size();
        // The position stops at count + 1, so Current keeps refusing after the end. With two nodes
        // it goes 1, 2 (true), then 3 (false), and later calls leave it at 3.
        if (m_position > count) return false;
        ++m_position;
        return m_position <= count;
    });
}

runtime::Ref<orvid::INode> ScenarioNodeEnumerator::Current() {
    return m_hState->Logged(u"ScenarioNodeEnumerator::Current", [&]() -> runtime::Ref<orvid::INode> {
        const auto& nodes = m_hState->hModel->root.nodes;
        // Current does not go through Enter, so reading it counts no call and does not test for
        // disposal.
        if (m_position == 0 || m_position > nodes.size()) {
            throw runtime::InvalidOperationException(
                runtime::String(u"Enumeration has either not started or has already finished."));
        }
        return runtime::New<ScenarioNode>(m_hState, *nodes[m_position - 1]);
    });
}

}  // namespace historian::scenario
