#include "adapter/core/SelectedBatch.h"

#include "adapter/core/HistorianTime.h"

namespace historian {

runtime::DateTime SelectedBatch::Begin() const { return FromUnixMilliseconds(begin); }

runtime::DateTime SelectedBatch::End() const { return running ? MaxUtc() : FromUnixMilliseconds(end); }

std::int64_t SelectedBatch::LastMillisecond() const { return running ? ToUnixMilliseconds(MaxUtc()) : end; }

}  // namespace historian
