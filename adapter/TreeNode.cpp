/*
 * Serves a node's name, children and tags from memory, filled through AddNode and AddTag while the
 * tree loads. Every getter of the interface asks the shared guard first, so a node that outlives
 * its connection's disposal raises instead of answering from its lists.
 */
#include "adapter/TreeNode.h"

#include "runtime/Exception.h"
#include "adapter/FailureLog.h"

namespace historian {

namespace {

template <class T>
const runtime::Ref<T>& At(const std::vector<runtime::Ref<T>>& items, std::int32_t index, const char* what) {
    // With 3 items, 0 to 2 pass, while 3 and -1 raise. The sign is tested before the cast, which
    // would turn -1 into a huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        throw runtime::ArgumentOutOfRangeException(runtime::String::FromUtf8(
            std::string(what) + " index " + std::to_string(index) + " is out of range; there are " +
            std::to_string(items.size()) + "."));
    }
    return items[static_cast<std::size_t>(index)];
}

}  // namespace

TreeNode::TreeNode(std::shared_ptr<const StoreGuard> hGuard, runtime::String name, std::string path,
                   CallNames names) noexcept
    : m_hGuard(std::move(hGuard)), m_names(names), m_strName(std::move(name)), m_path(std::move(path)) {}

runtime::String TreeNode::GetName() {
    m_hGuard->ThrowIfClosed();
    return m_strName;
}

std::int32_t TreeNode::GetNumNodes() {
    m_hGuard->ThrowIfClosed();
    return static_cast<std::int32_t>(m_vecNodes.size());
}

std::int32_t TreeNode::GetNumTags() {
    m_hGuard->ThrowIfClosed();
    return static_cast<std::int32_t>(m_vecTags.size());
}

runtime::Ref<orvid::INode> TreeNode::GetNode(std::int32_t index) {
    return Logged(m_hGuard->FailureLog(), m_names.getNode, [&] {
        // The guard is asked inside the logged call, so its exception takes the same path as a bad
        // index, and before the lookup, so a closed connection is reported whatever the index.
        m_hGuard->ThrowIfClosed();
        return At(m_vecNodes, index, "Node");
    });
}

runtime::Ref<orvid::ITag> TreeNode::GetTag(std::int32_t index) {
    return Logged(m_hGuard->FailureLog(), m_names.getTag, [&] {
        m_hGuard->ThrowIfClosed();
        return At(m_vecTags, index, "Tag");
    });
}

// The order of the calls fixes the indexes: the first node added answers to GetNode(0).
void TreeNode::AddNode(runtime::Ref<orvid::INode> hNode) { m_vecNodes.push_back(std::move(hNode)); }

void TreeNode::AddTag(runtime::Ref<orvid::ITag> hTag) { m_vecTags.push_back(std::move(hTag)); }

}  // namespace historian
