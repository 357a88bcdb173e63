// A tag of the historian, as the access interface hands it out.
#pragma once

#include <cstdint>
#include <memory>

#include "access/ITag.h"
#include "adapter/HistorianStore.h"
#include "adapter/TagValue.h"

namespace historian {

// What the reads need to know of a tag, fixed when the connection opens.
struct TagInfo {
    std::int64_t id = 0;
    TagValueType type = TagValueType::Double;
    bool step = false;
};

class HistorianTag final : public orvid::ITag {
public:
    HistorianTag(std::shared_ptr<HistorianStore> hStore, runtime::String name, TagInfo info) noexcept;

    runtime::String GetName() override;
    // The time of the newest sample, read from the file at every call.
    runtime::DateTime GetUpdateTime() override;

    const TagInfo& Info() const noexcept { return m_info; }
    // Whether the tag was handed out by the connection that owns this store.
    bool BelongsTo(const HistorianStore* pStore) const noexcept { return m_hStore.get() == pStore; }

private:
    std::shared_ptr<HistorianStore> m_hStore;
    runtime::String m_strName;
    TagInfo m_info;
};

}  // namespace historian
