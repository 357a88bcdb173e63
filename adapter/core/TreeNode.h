// A node of the tree as the access interface hands it out, for every backend
// that reads through a store: its name, its id in the data, a weak link to
// its parent, and the children and tags read once when the connection opens.
// Its batches are asked of the store at every call.  Paths are worked out
// from the parents when a message needs one, so a node's memory does not grow
// with its depth; nor does destroying a deep chain take a stack frame per
// level.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/INode.h"
#include "adapter/core/TreeStore.h"

namespace historian {

// FileLoadException "The historian's node tree is damaged: <reason>", for a
// tree whose nodes or tags refer to what is not there.
[[noreturn]] void ThrowBadTree(const std::string& reason);

class TreeNode final : public orvid::INode {
public:
    TreeNode(std::shared_ptr<TreeStore> hStore, std::int64_t id, runtime::String name) noexcept;
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;
    // Takes the subtree apart in a loop, so that a deep tree does not take
    // the stack down with it.
    ~TreeNode() override;

    runtime::String GetName() final;
    std::int32_t GetNumNodes() final;
    std::int32_t GetNumTags() final;
    // Throw ArgumentOutOfRangeException for an index outside the children,
    // and log it.
    runtime::Ref<orvid::INode> GetNode(std::int32_t index) final;
    runtime::Ref<orvid::ITag> GetTag(std::int32_t index) final;
    runtime::Ref<orvid::BatchInfoList> GetActiveBatches(runtime::DateTime start, runtime::DateTime end) final;
    // Throws ArgumentException naming the batch when the node has none of
    // that name.
    orvid::BatchInfo GetBatchInfo(const runtime::String& name, runtime::DateTime hint) final;

    // Used only while the tree is loaded.
    static void AddNode(const runtime::Ref<TreeNode>& hParent, runtime::Ref<TreeNode> hChild);
    void AddTag(runtime::Ref<orvid::ITag> hTag);
    // Room for this many tags, when the loader knows the count beforehand.
    void ReserveTags(std::size_t count) { m_vecTags.reserve(count); }
    // The names from the top joined by "/", for messages.
    std::string Path() const;

private:
    std::shared_ptr<TreeStore> m_hStore;
    std::int64_t m_id;
    runtime::String m_strName;
    std::weak_ptr<const TreeNode> m_hParent;
    std::vector<runtime::Ref<TreeNode>> m_vecNodes;
    std::vector<runtime::Ref<orvid::ITag>> m_vecTags;
};

}  // namespace historian
