// The status frame that every exported function shares: argument tests come
// first (in the exported function itself), then the work runs inside a handler
// that catches every exception.  The work builds its results in owning holders
// and writes the out-parameters only as its last step, so a failure leaves
// nothing written and nothing allocated.
#pragma once

#include "interface/kelbo2.h"

namespace kelbo {

// Runs `work`, which returns a status, and turns any exception it raises into
// KELBO2_STATUS_ERROR.  Nothing escapes.
template <class Work>
kelbo2_status_enum StatusFrame(Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        return KELBO2_STATUS_ERROR;
    }
}

}  // namespace kelbo
