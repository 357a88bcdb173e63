// A tag of the tree as the access interface hands it out, for every backend
// that reads through a store: its name and what the reads need to know of it,
// fixed when the connection opens.  Its update time is asked of the store at
// every call.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "access/ITag.h"
#include "adapter/core/TagInfo.h"
#include "adapter/core/TreeStore.h"

namespace historian {

class TreeTag final : public orvid::ITag {
public:
    // The store outlives the tag: the tag's table holds it (TagTable).
    TreeTag(TreeStore* pStore, runtime::String name, TagInfo info) noexcept;

    runtime::String GetName() override;
    // The time of the newest sample, read at every call.
    runtime::DateTime GetUpdateTime() override;

    const TagInfo& Info() const noexcept { return m_info; }
    // Whether the tag was handed out by the connection that owns this store.
    bool BelongsTo(const TreeStore* pStore) const noexcept { return m_pStore == pStore; }

private:
    TreeStore* m_pStore;
    runtime::String m_strName;
    TagInfo m_info;
};

// The tags of one load of the tree, in a few large blocks rather than a heap
// block each: a million tags are a million fewer allocations and 24 bytes
// less apiece.  A reference to any tag shares the ownership of the whole
// table, which holds the store, so a tag stays usable (and answers that its
// connection is closed) for as long as anyone holds it, as a tag of its own
// would.
class TagTable {
public:
    // `expected` tags go in the first block; those beyond it go in further
    // blocks, each twice the one before up to kMostPerBlock, so that a load
    // that cannot count its tags first wastes little.
    TagTable(std::shared_ptr<TreeStore> hStore, std::size_t expected);

    // Adds a tag; no tag ever moves.
    TreeTag& Add(runtime::String name, TagInfo info);
    // A reference to a tag of this table that keeps the table alive.
    static runtime::Ref<orvid::ITag> Share(const std::shared_ptr<TagTable>& hTable, TreeTag& rTag) noexcept {
        return runtime::Ref<orvid::ITag>(hTable, &rTag);
    }

    static constexpr std::size_t kFewestPerBlock = 64;
    static constexpr std::size_t kMostPerBlock = 16384;

private:
    std::shared_ptr<TreeStore> m_hStore;
    // Each block is filled up to the capacity it was made with, never past.
    std::vector<std::vector<TreeTag>> m_blocks;
    std::size_t m_expected;
};

}  // namespace historian
