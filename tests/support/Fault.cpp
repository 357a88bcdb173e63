/*
 * Factories store a throwing closure that Apply runs, so nothing is raised until then.
 */
#include "tests/support/Fault.h"

#include <new>

namespace scripted {

Fault Fault::BadAlloc() {
    return Fault([] { throw std::bad_alloc(); });
}

Fault Fault::Foreign() {
    return Fault([] { throw ForeignError{42}; });
}

void Fault::Apply() const {
    if (m_raise) m_raise();
}

}  // namespace scripted
