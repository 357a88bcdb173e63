// kelbo2_getIdentity hands out the identity text of this build.
#include "lifecycle/Identity.h"

#include "interface/StatusFrame.h"
#include "values/StringHandle.h"
#include "interface/kelbo2.h"

// The build instant, written by the build (SOURCE_DATE_EPOCH when set, for
// reproducible builds).
#include "lifecycle/BuildInstant.h"

namespace {

static_assert(KELBO_BUILD_EPOCH >= 0 && KELBO_BUILD_EPOCH <= 253402300799LL,
              "the build instant must lie between 1970 and the end of year 9999");

constexpr kelbo::IdentityText kIdentity = kelbo::FormatIdentity(KELBO_BUILD_EPOCH);

}  // namespace

extern "C" {

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_getIdentity(kelbo2_string_struct** phIdentity) KELBO2_NOEXCEPT {
    if (phIdentity == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    return kelbo::StatusFrame([&] { return kelbo::CreateStringHandle(kIdentity.text, phIdentity); });
}

}  // extern "C"
