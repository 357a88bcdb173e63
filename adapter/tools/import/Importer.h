// Puts what the CSV files hold into a target: finds or makes each tag's
// nodes and the tag, turns every value into its tag's type, and writes the
// samples, batches and batch values, all in the target's one transaction.
// Any fault refuses the whole import, with the place in the input, before
// the commit: the target is then as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "adapter/tools/import/ImportData.h"
#include "adapter/tools/import/ImportTarget.h"

namespace import {

struct ImportOptions {
    // A sample (batch, batch value) at a time (name, tag) the historian or an
    // earlier line holds replaces it; without, such a line is refused.
    bool replace = false;
    // Called now and then while the samples are written: done of total.
    std::function<void(std::size_t done, std::size_t total)> progress;
};

struct ImportCounts {
    std::int64_t nodes = 0;  // made
    std::int64_t tags = 0;   // made
    std::int64_t samples = 0;
    std::int64_t batches = 0;
    std::int64_t batchValues = 0;
};

// Throws InputError for a fault of the input, and the runtime's exceptions
// for a fault of the target.
ImportCounts Import(ImportData& rData, ImportTarget& rTarget, const ImportOptions& options);

}  // namespace import
