// Writing is not supported.  The five write functions answer so at once and
// touch none of their arguments.
#include "interface/kelbo2.h"

extern "C" {

// The unnamed parameters keep the signature equal to the header's pointer type, which a host uses
// to call the function resolved by name. hVector stays the caller's to free.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionWriteHistoricalData(kelbo2_connection_struct*,
                                                                               kelbo2_tag_struct* const*, unsigned int,
                                                                               kelbo2_long,
                                                                               kelbo2_vector_struct*) KELBO2_NOEXCEPT {
    return KELBO2_STATUS_NOT_SUPPORTED;
}

// Takes an array of vectors, where the plain form takes one. A zero count or null array still
// gives this status, not KELBO2_STATUS_INVALID_ARGUMENT.
KELBO2_API kelbo2_status_enum KELBO2_CALL
kelbo2_connectionWriteHistoricalDataEx(kelbo2_connection_struct*, kelbo2_tag_struct* const*, unsigned int, kelbo2_long,
                                       kelbo2_long, unsigned int, kelbo2_vector_struct* const*) KELBO2_NOEXCEPT {
    return KELBO2_STATUS_NOT_SUPPORTED;
}

// Needs no StatusFrame, since returning a constant cannot throw.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionWriteBatchData(kelbo2_connection_struct*,
                                                                          kelbo2_tag_struct* const*, unsigned int,
                                                                          const char*,
                                                                          kelbo2_vector_struct*) KELBO2_NOEXCEPT {
    return KELBO2_STATUS_NOT_SUPPORTED;
}

// A negative timeHint is not refused as an invalid argument here, unlike in
// kelbo2_connectionReadBatchDataEx.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_connectionWriteBatchDataEx(kelbo2_connection_struct*,
                                                                            kelbo2_tag_struct* const*, unsigned int,
                                                                            const char*, kelbo2_long,
                                                                            kelbo2_vector_struct*) KELBO2_NOEXCEPT {
    return KELBO2_STATUS_NOT_SUPPORTED;
}

// The export must exist although it does no work: a host that binds the whole
// KELBO2_FOR_EACH_FUNCTION list, as examples/host.c does, gives up on the plug-in when one name is
// missing.
KELBO2_API kelbo2_status_enum KELBO2_CALL
kelbo2_connectionWriteDiscreteData(kelbo2_connection_struct*, kelbo2_tag_struct* const*, unsigned int, const char*,
                                   kelbo2_long, kelbo2_vector_struct* const*) KELBO2_NOEXCEPT {
    return KELBO2_STATUS_NOT_SUPPORTED;
}

}  // extern "C"
