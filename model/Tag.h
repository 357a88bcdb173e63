// A tag of the connection's tree: its stored name and its reference to the
// access library's tag.  Owned by its node.
#pragma once

#include <cstdint>

#include "access/ITag.h"
#include "interface/Conversions.h"
#include "runtime/Ref.h"

namespace kelbo {

class Node;

class Tag {
public:
    // Stores the node and the reference and reads the name; an exception from
    // the name releases the reference and leaves the constructor.
    Tag(Node* pNode, runtime::Ref<orvid::ITag> hTag);
    Tag(const Tag&) = delete;
    Tag& operator=(const Tag&) = delete;
    ~Tag();

    const runtime::Ref<orvid::ITag>& GetHandle() const noexcept { return m_hTag; }
    const BasicString& GetName() const noexcept { return m_strName; }
    // Asks the access library anew; Unix seconds, -1 for no time.
    std::int64_t GetUpdateTime() const;

private:
    // The owning node, a back-pointer the model prescribes (see Node), though
    // no query reads it.
    [[maybe_unused]] Node* m_pNode;
    runtime::Ref<orvid::ITag> m_hTag;
    BasicString m_strName;
};

}  // namespace kelbo
