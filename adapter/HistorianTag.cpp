/*
 * Answers a tag's name from memory and its update time from the file; both refuse to work once the
 * store is closed.
 */
#include "adapter/HistorianTag.h"

#include "adapter/FailureLog.h"
#include "adapter/HistorianTime.h"
#include "adapter/SampleReader.h"

namespace historian {

HistorianTag::HistorianTag(std::shared_ptr<HistorianStore> hStore, runtime::String name, TagInfo info) noexcept
    : m_hStore(std::move(hStore)), m_strName(std::move(name)), m_info(info) {}

runtime::String HistorianTag::GetName() {
    m_hStore->ThrowIfClosed();
    return m_strName;
}

runtime::DateTime HistorianTag::GetUpdateTime() {
    return Logged(m_hStore->Log(), u"HistorianTag::GetUpdateTime", [&] {
        std::int64_t time = 0;
        // A tag without samples is not a failure: it reports the earliest time instead of raising.
        if (!LatestSampleTime(m_hStore->Read().Statements(), m_info.id, time)) return MinUtc();
        return FromUnixMilliseconds(time);
    });
}

}  // namespace historian
