#include "model/Tag.h"

#include <utility>

namespace kelbo {

// The name is read last, so that when it raises the reference is released by
// the members already built and nothing else is left behind.
Tag::Tag(Node* pNode, runtime::Ref<orvid::ITag> hTag)
    : m_pNode(pNode), m_hTag(std::move(hTag)), m_strName(ManagedStringToBasicString(m_hTag->GetName())) {}

// Members go in reverse order: the name first, then the reference.
Tag::~Tag() = default;

std::int64_t Tag::GetUpdateTime() const { return ManagedTimeToUnixTime(m_hTag->GetUpdateTime()); }

}  // namespace kelbo
