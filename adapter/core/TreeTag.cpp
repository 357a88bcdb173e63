/*
 * Answers a tag's name from memory and its update time from the store, and builds the table whose
 * blocks keep each tag at a fixed address.
 */
#include "adapter/core/TreeTag.h"

#include <algorithm>

namespace historian {

TreeTag::TreeTag(TreeStore* pStore, runtime::String name, TagInfo info) noexcept
    : m_pStore(pStore), m_strName(std::move(name)), m_info(info) {}

runtime::String TreeTag::GetName() {
    m_pStore->ThrowIfClosed();
    return m_strName;
}

runtime::DateTime TreeTag::GetUpdateTime() { return m_pStore->UpdateTime(m_info); }

TagTable::TagTable(std::shared_ptr<TreeStore> hStore, std::size_t expected)
    : m_hStore(std::move(hStore)), m_expected(expected) {}

TreeTag& TagTable::Add(runtime::String name, TagInfo info) {
    // A full block is never grown, since that would move tags that references point to.
    if (m_blocks.empty() || m_blocks.back().size() == m_blocks.back().capacity()) {
        std::size_t size = kFewestPerBlock;
        if (m_blocks.empty() && m_expected > 0) {
            size = m_expected;
        } else if (!m_blocks.empty()) {
            // With nothing expected, the blocks hold 64, 128, 256 and so on up to 16384.
            size = std::min(kMostPerBlock, std::max(kFewestPerBlock, m_blocks.back().capacity() * 2));
        }
        m_blocks.emplace_back().reserve(size);
    }
    return m_blocks.back().emplace_back(m_hStore.get(), std::move(name), info);
}

}  // namespace historian
