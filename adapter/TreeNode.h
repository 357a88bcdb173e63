// What every backend's node holds: its name, its path, and the children and
// tags read once when the connection opens.  Each backend adds the batch
// queries, which ask its store at every call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/INode.h"
#include "adapter/StoreGuard.h"

namespace historian {

class TreeNode : public orvid::INode {
public:
    // How a backend's node names its calls in the log when they fail.
    struct CallNames {
        const char16_t* getNode;
        const char16_t* getTag;
    };

    // `path` is the node's names from the top joined by "/", for messages.
    TreeNode(std::shared_ptr<const StoreGuard> hGuard, runtime::String name, std::string path,
             CallNames names) noexcept;

    runtime::String GetName() final;
    std::int32_t GetNumNodes() final;
    std::int32_t GetNumTags() final;
    // Throw ArgumentOutOfRangeException for an index outside the children,
    // and log it.
    runtime::Ref<orvid::INode> GetNode(std::int32_t index) final;
    runtime::Ref<orvid::ITag> GetTag(std::int32_t index) final;

    // Used only while the tree is loaded.
    void AddNode(runtime::Ref<orvid::INode> hNode);
    void AddTag(runtime::Ref<orvid::ITag> hTag);
    const std::string& Path() const noexcept { return m_path; }

private:
    std::shared_ptr<const StoreGuard> m_hGuard;
    CallNames m_names;
    runtime::String m_strName;
    std::string m_path;
    std::vector<runtime::Ref<orvid::INode>> m_vecNodes;
    std::vector<runtime::Ref<orvid::ITag>> m_vecTags;
};

}  // namespace historian
