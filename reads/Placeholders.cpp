// The reads are not built yet; until they are, each answers not supported.
#include "kelbo2.h"

extern "C" {

// The parameters are unnamed and never examined, so a null connection or zero tags also gives
// NOT_SUPPORTED, where the definition in reads/CurrentRead.cpp gives INVALID_ARGUMENT. Both define
// the same C symbol, so one binary can link only one of them.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionReadCurrentData(kelbo2_connection_struct*,
                                                                           kelbo2_tag_struct* const*, unsigned int,
                                                                           kelbo2_vector_struct**) {
    return KELBO2_STATUS_NOT_SUPPORTED;
}

// Answers by itself instead of forwarding to the extended form, as the definition in
// reads/HistoricalRead.cpp does.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionReadHistoricalData(kelbo2_connection_struct*,
                                                                              kelbo2_tag_struct* const*,
                                                                              unsigned int, kelbo2_long,
                                                                              kelbo2_vector_struct**) {
    return KELBO2_STATUS_NOT_SUPPORTED;
}

// The output array stays untouched: for 5 observations none of the 5 slots is set, not even to
// null, so a caller must check the status before it uses or frees a slot.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionReadHistoricalDataEx(kelbo2_connection_struct*,
                                                                                kelbo2_tag_struct* const*,
                                                                                unsigned int, kelbo2_long,
                                                                                kelbo2_long, unsigned int,
                                                                                kelbo2_vector_struct**) {
    return KELBO2_STATUS_NOT_SUPPORTED;
}

// No clock is read for a time hint here, unlike in reads/BatchRead.cpp.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionReadBatchData(kelbo2_connection_struct*,
                                                                         kelbo2_tag_struct* const*, unsigned int,
                                                                         const char*, kelbo2_vector_struct**) {
    return KELBO2_STATUS_NOT_SUPPORTED;
}

// A negative time hint is not singled out: -1 gets the same status as a valid one.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionReadBatchDataEx(kelbo2_connection_struct*,
                                                                           kelbo2_tag_struct* const*, unsigned int,
                                                                           const char*, kelbo2_long,
                                                                           kelbo2_vector_struct**) {
    return KELBO2_STATUS_NOT_SUPPORTED;
}

// The slots, one per tag, keep what the caller put there; slots set to null beforehand are skipped
// by kelbo2conv_vectorsFree.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionReadDiscreteData(kelbo2_connection_struct*,
                                                                            kelbo2_tag_struct* const*,
                                                                            unsigned int, const char*, kelbo2_long,
                                                                            kelbo2_vector_struct**) {
    return KELBO2_STATUS_NOT_SUPPORTED;
}

}  // extern "C"
