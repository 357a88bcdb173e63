#include "adapter/core/TreeTag.h"

#include <stdexcept>

namespace historian {

TreeTag::TreeTag(TreeStore* pStore, runtime::String name, TagInfo info) noexcept
    : m_pStore(pStore), m_strName(std::move(name)), m_info(info) {}

runtime::String TreeTag::GetName() {
    m_pStore->ThrowIfClosed();
    return m_strName;
}

runtime::DateTime TreeTag::GetUpdateTime() { return m_pStore->UpdateTime(m_info); }

TagTable::TagTable(std::shared_ptr<TreeStore> hStore, std::size_t capacity) : m_hStore(std::move(hStore)) {
    m_tags.reserve(capacity);
}

TreeTag& TagTable::Add(runtime::String name, TagInfo info) {
    if (m_tags.size() == m_tags.capacity()) throw std::logic_error("a tag table is full");
    return m_tags.emplace_back(m_hStore.get(), std::move(name), info);
}

}  // namespace historian
