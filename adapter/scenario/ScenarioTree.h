// The nodes and tags of a scenario as the access interface hands them out,
// and the enumeration of the top-level nodes.  Each is a thin view of the
// model: it counts its calls among the faults, then answers from the model.
#pragma once

#include <cstddef>
#include <memory>

#include "access/IConnection.h"
#include "adapter/scenario/ScenarioState.h"

namespace historian::scenario {

class ScenarioNode final : public orvid::INode {
public:
    ScenarioNode(std::shared_ptr<ScenarioState> hState, const NodeModel& node) noexcept
        : m_hState(std::move(hState)), m_rNode(node) {}

    runtime::String GetName() override;
    std::int32_t GetNumNodes() override;
    std::int32_t GetNumTags() override;
    // Throw ArgumentOutOfRangeException for an index outside the children.
    runtime::Ref<orvid::INode> GetNode(std::int32_t index) override;
    runtime::Ref<orvid::ITag> GetTag(std::int32_t index) override;
    runtime::Ref<orvid::BatchInfoList> GetActiveBatches(runtime::DateTime start, runtime::DateTime end) override;
    orvid::BatchInfo GetBatchInfo(const runtime::String& name, runtime::DateTime hint) override;

private:
    std::shared_ptr<ScenarioState> m_hState;
    const NodeModel& m_rNode;
};

class ScenarioTag final : public orvid::ITag {
public:
    ScenarioTag(std::shared_ptr<ScenarioState> hState, const TagModel& tag) noexcept
        : m_hState(std::move(hState)), m_rTag(tag) {}

    runtime::String GetName() override;
    // The tag's update time; the minimum date-time when it has none.
    runtime::DateTime GetUpdateTime() override;

    const TagModel& Model() const noexcept { return m_rTag; }
    bool BelongsTo(const ScenarioState* pState) const noexcept { return m_hState.get() == pState; }

private:
    std::shared_ptr<ScenarioState> m_hState;
    const TagModel& m_rTag;
};

class ScenarioNodes final : public orvid::NodeEnumerable {
public:
    explicit ScenarioNodes(std::shared_ptr<ScenarioState> hState) noexcept : m_hState(std::move(hState)) {}
    runtime::Ref<runtime::IEnumerator<runtime::Ref<orvid::INode>>> GetEnumerator() override;

private:
    std::shared_ptr<ScenarioState> m_hState;
};

class ScenarioNodeEnumerator final : public runtime::IEnumerator<runtime::Ref<orvid::INode>> {
public:
    explicit ScenarioNodeEnumerator(std::shared_ptr<ScenarioState> hState) noexcept : m_hState(std::move(hState)) {}
    // Counted among the faults as MoveNext.
    bool MoveNext() override;
    // Throws InvalidOperationException before the first MoveNext and after
    // the last.
    runtime::Ref<orvid::INode> Current() override;
    void Dispose() override {}

private:
    std::shared_ptr<ScenarioState> m_hState;
    std::size_t m_position = 0;  // one past the current node; 0 before the first
};

}  // namespace historian::scenario
