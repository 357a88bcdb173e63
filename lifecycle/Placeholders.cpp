// Initialization and identity are not built yet; until they are, each answers
// not supported.
#include "kelbo2.h"

extern "C" {

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_initialize(void) { return KELBO2_STATUS_NOT_SUPPORTED; }

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_uninitialize(void) { return KELBO2_STATUS_NOT_SUPPORTED; }

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_getIdentity(kelbo2_string_struct**) {
    return KELBO2_STATUS_NOT_SUPPORTED;
}

}  // extern "C"
