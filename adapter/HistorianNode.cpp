/*
 * Serves one node of a tree that is built beforehand with AddNode and AddTag. Names, children and
 * tags are answered from memory, while batches are queried through the store that the nodes share.
 * Parents own their children and children refer back only weakly, so the tree has no ownership
 * cycle. Once the store is closed, the name, count, child and tag calls throw even though their
 * data is still in memory.
 */
#include "adapter/HistorianNode.h"

#include "runtime/Exception.h"
#include "adapter/BatchCatalog.h"
#include "adapter/FailureLog.h"

namespace historian {

namespace {

template <class T>
const runtime::Ref<T>& At(const std::vector<runtime::Ref<T>>& items, std::int32_t index, const char* what) {
    // The sign is tested before the cast, which would turn a negative index into a huge one. With
    // three children, 0 to 2 are valid and 3 gives "Node index 3 is out of range; there are 3."
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        throw runtime::ArgumentOutOfRangeException(runtime::String::FromUtf8(
            std::string(what) + " index " + std::to_string(index) + " is out of range; there are " +
            std::to_string(items.size()) + "."));
    }
    return items[static_cast<std::size_t>(index)];
}

}  // namespace

HistorianNode::HistorianNode(std::shared_ptr<HistorianStore> hStore, std::int64_t id, runtime::String name) noexcept
    : m_hStore(std::move(hStore)), m_id(id), m_strName(std::move(name)) {}

// A child that only this node still holds would destroy its own children in
// its destructor, and so on down the chain.  Taking their children over first
// lets the whole subtree go in this loop.  Should the list find no room, that
// one child goes the plain way.
HistorianNode::~HistorianNode() {
    std::vector<runtime::Ref<HistorianNode>> pending = std::move(m_vecNodes);
    while (!pending.empty()) {
        runtime::Ref<HistorianNode> hChild = std::move(pending.back());
        pending.pop_back();
        // A count of 1 means that hChild is the last owner. A node held elsewhere lives on and
        // must keep its children.
        if (hChild.use_count() == 1 && !hChild->m_vecNodes.empty()) {
            try {
                // Making room first means that the moves below cannot fail halfway and split the
                // children between two lists.
                pending.reserve(pending.size() + hChild->m_vecNodes.size());
                for (runtime::Ref<HistorianNode>& hGrandchild : hChild->m_vecNodes) {
                    pending.push_back(std::move(hGrandchild));
                }
                // The child now dies with an empty list, so its own destructor has nothing to
                // walk. In a chain A, B, C, destroying A takes C out of B, drops B, then drops C.
                hChild->m_vecNodes.clear();
            } catch (...) {
            }
        }
    }
}

runtime::String HistorianNode::GetName() {
    m_hStore->ThrowIfClosed();
    return m_strName;
}

std::int32_t HistorianNode::GetNumNodes() {
    m_hStore->ThrowIfClosed();
    return static_cast<std::int32_t>(m_vecNodes.size());
}

std::int32_t HistorianNode::GetNumTags() {
    m_hStore->ThrowIfClosed();
    return static_cast<std::int32_t>(m_vecTags.size());
}

runtime::Ref<orvid::INode> HistorianNode::GetNode(std::int32_t index) {
    return Logged(m_hStore->Log(), u"HistorianNode::GetNode", [&] {
        m_hStore->ThrowIfClosed();
        // The lambda's deduced return type drops the reference, so the caller gets a counted
        // reference of its own, not one into the vector.
        return At(m_vecNodes, index, "Node");
    });
}

runtime::Ref<orvid::ITag> HistorianNode::GetTag(std::int32_t index) {
    return Logged(m_hStore->Log(), u"HistorianNode::GetTag", [&] {
        m_hStore->ThrowIfClosed();
        return At(m_vecTags, index, "Tag");
    });
}

runtime::Ref<orvid::BatchInfoList> HistorianNode::GetActiveBatches(runtime::DateTime start, runtime::DateTime end) {
    return Logged(m_hStore->Log(), u"HistorianNode::GetActiveBatches", [&] {
        // Read() stays inside this expression so that a temporary it returns lives until the query
        // is done.
        return ActiveBatches(m_hStore->Read().Statements(), m_id, start, end);
    });
}

orvid::BatchInfo HistorianNode::GetBatchInfo(const runtime::String& name, runtime::DateTime hint) {
    return Logged(m_hStore->Log(), u"HistorianNode::GetBatchInfo", [&] {
        const SelectedBatch batch = SelectBatchOfNode(m_hStore->Read().Statements(), name, hint, m_id, Path());
        return orvid::BatchInfo{name, batch.Begin(), batch.End()};
    });
}

void HistorianNode::AddNode(const runtime::Ref<HistorianNode>& hParent, runtime::Ref<HistorianNode> hChild) {
    // The link is set before the child is moved into the list, which leaves hChild empty. The
    // function is static because the weak link needs the parent's counted reference, which a plain
    // this does not supply. Neither argument may be null.
    hChild->m_hParent = hParent;
    hParent->m_vecNodes.push_back(std::move(hChild));
}

std::string HistorianNode::Path() const {
    std::vector<runtime::Ref<const HistorianNode>> ancestors;  // nearest first, held while they are read
    // The climb ends at a node with no living parent. For Tank under Line1 under Plant the list is
    // Line1, Plant; read backwards, it gives "Plant/Line1/Tank".
    for (runtime::Ref<const HistorianNode> hParent = m_hParent.lock(); hParent;) {
        runtime::Ref<const HistorianNode> hNext = hParent->m_hParent.lock();
        ancestors.push_back(std::move(hParent));
        hParent = std::move(hNext);
    }
    std::string path;
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) path += (*it)->m_strName.ToUtf8() + "/";
    return path + m_strName.ToUtf8();
}

void HistorianNode::AddTag(runtime::Ref<orvid::ITag> hTag) { m_vecTags.push_back(std::move(hTag)); }

}  // namespace historian
