// kelbo2_initialize and kelbo2_uninitialize switch the loading of the access
// library's modules on and off; neither can fail.
#include "lifecycle/Resolver.h"
#include "interface/kelbo2.h"

extern "C" {

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_initialize(void) KELBO2_NOEXCEPT {
    kelbo::RegisterResolver();
    return KELBO2_STATUS_OK;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_uninitialize(void) KELBO2_NOEXCEPT {
    kelbo::UnregisterResolver();
    return KELBO2_STATUS_OK;
}

}  // extern "C"
