// The status frame that every exported function shares: argument tests come
// first (in the exported function itself), then the work runs inside a handler
// that catches every exception.  The work builds its results in owning holders
// and writes the out-parameters only as its last step, so a failure leaves
// nothing written and nothing allocated.
#pragma once

#include <exception>

#include "interface/kelbo2.h"

namespace kelbo {

// Runs `work`, which returns a status, and turns any exception it raises into
// KELBO2_STATUS_ERROR.  Nothing escapes.
//
// The C++ runtime makes each thread's exception-handling state (thread-local
// data of a library loaded after the host started) at its first use.  In a
// host that does not itself use the C++ runtime, that first use would be the
// throw of a failure, perhaps the moment memory has run out, and the C
// library ends the process when it cannot allocate thread-local data.  Asking
// for that state first makes it exist before the work starts; the exception
// itself then comes from the runtime's emergency pool if the heap is empty.
// The count is declared pure, so its result is kept where the compiler
// cannot drop the call.
template <class Work>
kelbo2_status_enum StatusFrame(Work&& work) noexcept {
    volatile int uncaught = std::uncaught_exceptions();
    static_cast<void>(uncaught);
    try {
        return work();
    } catch (...) {
        return KELBO2_STATUS_ERROR;
    }
}

}  // namespace kelbo
