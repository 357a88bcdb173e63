/*
 * Converts file times to timestamptz values, exactly within the bounds and by rank beyond them.
 * The ranks come from binary searches, so both lists must be ascending and distinct for order to
 * survive.
 */
#include "adapter/tools/load/TimeMap.h"

#include <algorithm>

#include "adapter/postgres/PostgresParameters.h"
#include "runtime/CivilDate.h"

namespace load {

const std::int64_t TimeMap::kHighestExact = runtime::DaysFromCivil(290000, 1, 1) * 86'400'000;
const std::int64_t TimeMap::kLowestExact = runtime::DaysFromCivil(-4000, 1, 1) * 86'400'000;

TimeMap::TimeMap(std::vector<std::int64_t> above, std::vector<std::int64_t> below)
    : m_above(std::move(above)), m_below(std::move(below)) {}

std::int64_t TimeMap::ToPostgres(std::int64_t unixMilliseconds) const noexcept {
    using historian::postgres::ToPostgresTime;
    if (unixMilliseconds > kHighestExact) {
        // With times H+5 and H+9 above the bound H, the ranks are 0 and 1, stored 1 and 2
        // microseconds past it.
        const auto rank = std::lower_bound(m_above.begin(), m_above.end(), unixMilliseconds) - m_above.begin();
        return ToPostgresTime(kHighestExact) + 1 + rank;
    }
    if (unixMilliseconds < kLowestExact) {
        // Counted from the end, so the time nearest the bound gets rank 0 and earlier ones lie
        // further below.
        const auto rank = m_below.end() - std::upper_bound(m_below.begin(), m_below.end(), unixMilliseconds);
        return ToPostgresTime(kLowestExact) - 1 - rank;
    }
    return ToPostgresTime(unixMilliseconds);
}

}  // namespace load
