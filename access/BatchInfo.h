#pragma once

#include "runtime/DateTime.h"
#include "runtime/List.h"
#include "runtime/String.h"

namespace orvid {

// One batch as the access library reports it.  A running batch ends at the
// maximum date-time.
struct BatchInfo {
    runtime::String name;
    runtime::DateTime begin;
    runtime::DateTime end;
};

using BatchInfoList = runtime::List<BatchInfo>;

}  // namespace orvid
