/*
 * Answers a tag's name from memory and its newest sample's time from the database, both through a
 * store that the tag points to but does not own.
 */
#include "adapter/sqlite/SqliteTag.h"

#include <stdexcept>

#include "adapter/core/FailureLog.h"
#include "adapter/core/HistorianTime.h"
#include "adapter/sqlite/SampleReader.h"

namespace historian::sqlite {

SqliteTag::SqliteTag(SqliteStore* pStore, runtime::String name, TagInfo info) noexcept
    : m_pStore(pStore), m_strName(std::move(name)), m_info(info) {}

runtime::String SqliteTag::GetName() {
    // The name needs no database, so without this check a closed connection would still give it
    // out.
    m_pStore->ThrowIfClosed();
    return m_strName;
}

runtime::DateTime SqliteTag::GetUpdateTime() {
    return Logged(*m_pStore, u"SqliteTag::GetUpdateTime", [&] {
        std::int64_t time = 0;
        // A tag without samples answers MinUtc, which PrintTag shows as "no samples".
        if (!LatestSampleTime(m_pStore->Read().Statements(), m_info.id, time)) return MinUtc();
        return FromUnixMilliseconds(time);
    });
}

TagTable::TagTable(std::shared_ptr<SqliteStore> hStore, std::size_t capacity) : m_hStore(std::move(hStore)) {
    m_tags.reserve(capacity);
}

SqliteTag& TagTable::Add(runtime::String name, TagInfo info) {
    if (m_tags.size() == m_tags.capacity()) throw std::logic_error("a tag table is full");
    return m_tags.emplace_back(m_hStore.get(), std::move(name), info);
}

}  // namespace historian::sqlite
