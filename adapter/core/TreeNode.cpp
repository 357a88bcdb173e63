/*
 * Serves a node's name, children and tags from memory and passes its batch queries to the store
 * with its own id. The tree is linked through AddNode and AddTag while it loads; nothing here
 * locks, so the lists must not change once nodes are being read. A parent owns its children while
 * a child holds its parent only weakly, so the two never keep each other alive.
 */
#include "adapter/core/TreeNode.h"

#include "runtime/Exception.h"
#include "adapter/core/FailureLog.h"
#include "adapter/core/ReadArguments.h"

namespace historian {

void ThrowBadTree(const std::string& reason) {
    throw runtime::FileLoadException(runtime::String::FromUtf8("The historian's node tree is damaged: " + reason));
}

TreeNode::TreeNode(std::shared_ptr<TreeStore> hStore, std::int64_t id, runtime::String name) noexcept
    : m_hStore(std::move(hStore)), m_id(id), m_strName(std::move(name)) {}

// A child that only this node still holds would destroy its own children in
// its destructor, and so on down the chain; taking its children over first
// lets the whole subtree go in this loop.  Should the list find no room, that
// one child goes the plain way.
TreeNode::~TreeNode() {
    std::vector<runtime::Ref<TreeNode>> pending = std::move(m_vecNodes);
    while (!pending.empty()) {
        runtime::Ref<TreeNode> hChild = std::move(pending.back());
        pending.pop_back();
        // A count of 1 means hChild is the last reference, so its children may be taken. A child
        // held elsewhere keeps them, since its holder can still walk them.
        if (hChild.use_count() != 1 || hChild->m_vecNodes.empty()) continue;
        try {
            // With the room reserved first, the moves below cannot throw halfway and leave the
            // grandchildren split between two lists.
            pending.reserve(pending.size() + hChild->m_vecNodes.size());
            for (runtime::Ref<TreeNode>& hGrandchild : hChild->m_vecNodes) pending.push_back(std::move(hGrandchild));
            hChild->m_vecNodes.clear();
        } catch (...) {
        }
    }
}

runtime::String TreeNode::GetName() {
    m_hStore->ThrowIfClosed();
    return m_strName;
}

std::int32_t TreeNode::GetNumNodes() {
    m_hStore->ThrowIfClosed();
    return static_cast<std::int32_t>(m_vecNodes.size());
}

std::int32_t TreeNode::GetNumTags() {
    m_hStore->ThrowIfClosed();
    return static_cast<std::int32_t>(m_vecTags.size());
}

runtime::Ref<orvid::INode> TreeNode::GetNode(std::int32_t index) {
    return Logged(*m_hStore, m_hStore->Calls().getNode, [&]() -> runtime::Ref<orvid::INode> {
        m_hStore->ThrowIfClosed();
        return At(m_vecNodes, index, "Node");
    });
}

runtime::Ref<orvid::ITag> TreeNode::GetTag(std::int32_t index) {
    return Logged(*m_hStore, m_hStore->Calls().getTag, [&] {
        m_hStore->ThrowIfClosed();
        return At(m_vecTags, index, "Tag");
    });
}

runtime::Ref<orvid::BatchInfoList> TreeNode::GetActiveBatches(runtime::DateTime start, runtime::DateTime end) {
    return m_hStore->ActiveBatches(m_id, start, end);
}

orvid::BatchInfo TreeNode::GetBatchInfo(const runtime::String& name, runtime::DateTime hint) {
    const SelectedBatch batch = m_hStore->BatchOfNode(name, hint, m_id, Path());
    return orvid::BatchInfo{name, batch.Begin(), batch.End()};
}

void TreeNode::AddNode(const runtime::Ref<TreeNode>& hParent, runtime::Ref<TreeNode> hChild) {
    // Linked before the move below, which leaves hChild empty.
    hChild->m_hParent = hParent;
    hParent->m_vecNodes.push_back(std::move(hChild));
}

void TreeNode::AddTag(runtime::Ref<orvid::ITag> hTag) { m_vecTags.push_back(std::move(hTag)); }

std::string TreeNode::Path() const {
    std::vector<runtime::Ref<const TreeNode>> ancestors;  // nearest first, held while they are read
    for (runtime::Ref<const TreeNode> hParent = m_hParent.lock(); hParent;) {
        // Fetched before hParent is moved into the list, which leaves it null.
        runtime::Ref<const TreeNode> hNext = hParent->m_hParent.lock();
        ancestors.push_back(std::move(hParent));
        hParent = std::move(hNext);
    }
    std::string path;
    // The list runs upwards, so it is read backwards: for C under B under A it holds B, A and
    // gives "A/B/", to which the node's own name is added.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) path += (*it)->m_strName.ToUtf8() + "/";
    return path + m_strName.ToUtf8();
}

}  // namespace historian
