// A tag of the historian, as the access interface hands it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "access/ITag.h"
#include "adapter/sqlite/SqliteStore.h"
#include "adapter/core/TagInfo.h"

namespace historian::sqlite {

class SqliteTag final : public orvid::ITag {
public:
    // The store outlives the tag: the tag's table holds it (TagTable).
    SqliteTag(SqliteStore* pStore, runtime::String name, TagInfo info) noexcept;

    runtime::String GetName() override;
    // The time of the newest sample, read from the file at every call.
    runtime::DateTime GetUpdateTime() override;

    const TagInfo& Info() const noexcept { return m_info; }
    // Whether the tag was handed out by the connection that owns this store.
    bool BelongsTo(const SqliteStore* pStore) const noexcept { return m_pStore == pStore; }

private:
    SqliteStore* m_pStore;
    runtime::String m_strName;
    TagInfo m_info;
};

// The tags of one load of the tree, in one array rather than a heap block
// each: a million tags are a million fewer allocations and 24 bytes less
// apiece.  A reference to any tag shares the ownership of the whole table,
// which holds the store, so a tag stays usable (and answers that its
// connection is closed) for as long as anyone holds it, as a tag of its own
// would.
class TagTable {
public:
    TagTable(std::shared_ptr<SqliteStore> hStore, std::size_t capacity);

    // Adds a tag; no more than the capacity, so that none ever moves.
    SqliteTag& Add(runtime::String name, TagInfo info);
    // A reference to a tag of this table that keeps the table alive.
    static runtime::Ref<orvid::ITag> Share(const std::shared_ptr<TagTable>& hTable, SqliteTag& rTag) noexcept {
        return runtime::Ref<orvid::ITag>(hTable, &rTag);
    }

private:
    std::shared_ptr<SqliteStore> m_hStore;
    std::vector<SqliteTag> m_tags;
};

}  // namespace historian::sqlite
