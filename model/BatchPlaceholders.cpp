// The batch queries are not built yet; until they are, each answers not
// supported.
#include "kelbo2.h"

extern "C" {

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetActiveBatches(kelbo2_node_struct*, kelbo2_long, kelbo2_long,
                                                                      kelbo2_vector_struct**) {
    return KELBO2_STATUS_NOT_SUPPORTED;
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_nodeGetBatchTimes(kelbo2_node_struct*, const char*, kelbo2_long,
                                                                   kelbo2_long*, kelbo2_long*) {
    return KELBO2_STATUS_NOT_SUPPORTED;
}

}  // extern "C"
