// The batch that a name and a time hint select.  Among the batches of one
// name the hint selects the one whose interval holds it (of several, the
// latest begun); else the latest begun before the hint; else the earliest.
// Intervals include both ends, and a running batch holds every hint from its
// begin on.  Every backend selects so; this is what it answers.
#pragma once

#include <cstdint>

#include "runtime/DateTime.h"

namespace historian {

struct SelectedBatch {
    std::int64_t id = 0;
    std::int64_t begin = 0;  // milliseconds since the epoch
    std::int64_t end = 0;    // meaningful only when !running
    bool running = false;

    runtime::DateTime Begin() const;
    // A running batch ends at the maximum date-time.
    runtime::DateTime End() const;
    // The last millisecond whose samples belong to the batch: its end, or
    // while it runs the maximum date-time, the end that the batch lists give
    // it, so that samples already written beyond the machine's clock belong to
    // it too and the answer does not depend on that clock.
    std::int64_t LastMillisecond() const;
};

}  // namespace historian
