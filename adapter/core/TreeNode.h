// What every backend's node holds: its name, a weak link to its parent, and
// the children and tags read once when the connection opens.  Each backend's
// node adds the batch queries, which ask its store at every call.  Paths are
// worked out from the parents when a message needs one, so a node's memory
// does not grow with its depth; nor does destroying a deep chain take a stack
// frame per level.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/INode.h"
#include "adapter/core/StoreGuard.h"

namespace historian {

// FileLoadException "The historian's node tree is damaged: <reason>", for a
// tree whose nodes or tags refer to what is not there.
[[noreturn]] void ThrowBadTree(const std::string& reason);

class TreeNode : public orvid::INode {
public:
    // How a backend's node names its calls in the log when they fail.
    struct CallNames {
        const char16_t* getNode;
        const char16_t* getTag;
    };

    TreeNode(std::shared_ptr<const StoreGuard> hGuard, runtime::String name, CallNames names) noexcept;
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

    // Used only while the tree is loaded.
    static void AddNode(const runtime::Ref<TreeNode>& hParent, runtime::Ref<TreeNode> hChild);
    void AddTag(runtime::Ref<orvid::ITag> hTag);
    // Room for this many tags, when the loader knows the count beforehand.
    void ReserveTags(std::size_t count) { m_vecTags.reserve(count); }
    // The names from the top joined by "/", for messages.
    std::string Path() const;

private:
    std::shared_ptr<const StoreGuard> m_hGuard;
    CallNames m_names;
    runtime::String m_strName;
    std::weak_ptr<const TreeNode> m_hParent;
    std::vector<runtime::Ref<TreeNode>> m_vecNodes;
    std::vector<runtime::Ref<orvid::ITag>> m_vecTags;
};

}  // namespace historian
