// The top-level nodes of a connection as the runtime's enumeration: a
// sequence that hands out enumerators over a snapshot of the nodes.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "access/IConnection.h"
#include "adapter/core/TreeStore.h"

namespace historian {

using NodeList = std::vector<runtime::Ref<orvid::INode>>;

class NodeSequence final : public orvid::NodeEnumerable {
public:
    NodeSequence(std::shared_ptr<const TreeStore> hStore, std::shared_ptr<const NodeList> hNodes) noexcept;
    runtime::Ref<runtime::IEnumerator<runtime::Ref<orvid::INode>>> GetEnumerator() override;

private:
    std::shared_ptr<const TreeStore> m_hStore;
    std::shared_ptr<const NodeList> m_hNodes;
};

class NodeEnumerator final : public runtime::IEnumerator<runtime::Ref<orvid::INode>> {
public:
    NodeEnumerator(std::shared_ptr<const TreeStore> hStore, std::shared_ptr<const NodeList> hNodes) noexcept;
    bool MoveNext() override;
    // Throws InvalidOperationException before the first MoveNext and after
    // the last.
    runtime::Ref<orvid::INode> Current() override;
    void Dispose() override;

private:
    std::shared_ptr<const TreeStore> m_hStore;
    std::shared_ptr<const NodeList> m_hNodes;
    std::size_t m_position = 0;  // one past the current node; 0 before the first
    bool m_disposed = false;
};

}  // namespace historian
