/*
 * Turns plug-in status codes into names and builds the exception text from them, so that a failed
 * call reads like "kelbo2_nodeGetName failed: KELBO2_STATUS_ERROR".
 */
#include "tools/kelbo2/Api.h"

namespace kelbo2cli {

std::string StatusName(kelbo2_status_enum status) {
    // Without a default label, compilers can warn when a new enumerator has no case here.
    switch (status) {
    case KELBO2_STATUS_OK: return "KELBO2_STATUS_OK";
    case KELBO2_STATUS_ERROR: return "KELBO2_STATUS_ERROR";
    case KELBO2_STATUS_INVALID_ARGUMENT: return "KELBO2_STATUS_INVALID_ARGUMENT";
    case KELBO2_STATUS_NOT_SUPPORTED: return "KELBO2_STATUS_NOT_SUPPORTED";
    case KELBO2_STATUS_BUFFER_TOO_SMALL: return "KELBO2_STATUS_BUFFER_TOO_SMALL";
    }
    // A plug-in that breaks its contract still gets a readable message.
    return "status " + std::to_string(static_cast<int>(status));
}

StatusError::StatusError(const char* function, kelbo2_status_enum status)
    : std::runtime_error(std::string(function) + " failed: " + StatusName(status)),
      m_eStatus(status),
      m_strFunction(function) {}

}  // namespace kelbo2cli
