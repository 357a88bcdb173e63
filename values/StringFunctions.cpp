// The exported string-handle functions.  A handle is the address of a heap
// std::string; the host learns its length and copies its bytes out with
// kelbo2_stringCopy, and frees it with kelbo2_stringFree.
#include <cstdint>
#include <cstring>
#include <limits>

#include "interface/Handles.h"
#include "values/StringHandle.h"
#include "interface/kelbo2.h"

namespace {

constexpr std::uint64_t kMaxReportableLength = std::numeric_limits<unsigned int>::max();

// A length that does not fit the 32-bit out-parameter is reported as the
// largest value it can hold rather than as its low bits: a wrapped length
// would tell the host to allocate a buffer that is far too small, while the
// saturated one together with BUFFER_TOO_SMALL tells it the truth that no
// buffer it can describe will do.
unsigned int ReportableLength(std::uint64_t uLength) noexcept {
    return static_cast<unsigned int>(uLength > kMaxReportableLength ? kMaxReportableLength : uLength);
}

}  // namespace

extern "C" {

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_stringCreate(const char* szString,
                                                              kelbo2_string_struct** phString) KELBO2_NOEXCEPT {
    if (szString == nullptr || phString == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    return kelbo::CreateStringHandle(szString, phString);
}

KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_stringFree(kelbo2_string_struct* hString) KELBO2_NOEXCEPT {
    delete kelbo::GetString(hString);
    return KELBO2_STATUS_OK;
}

// The length is stored before the capacity and the buffer are looked at, so
// the host learns it whatever the answer; that is what lets it ask with a
// capacity of 0 first and allocate exactly once.
KELBO2_API kelbo2_status_enum KELBO2_CALL kelbo2_stringCopy(kelbo2_string_struct* hString, char* szBuffer,
                                                            unsigned int* puLength) KELBO2_NOEXCEPT {
    if (hString == nullptr || puLength == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    const kelbo::BasicString& rString = *kelbo::GetString(hString);
    const std::uint64_t uCapacity = *puLength;
    const std::uint64_t uLength = rString.size();
    *puLength = ReportableLength(uLength);
    if (uLength > uCapacity) {
        return KELBO2_STATUS_BUFFER_TOO_SMALL;
    }
    if (uLength == 0) {
        return KELBO2_STATUS_OK;
    }
    if (szBuffer == nullptr) {
        return KELBO2_STATUS_INVALID_ARGUMENT;
    }
    std::memcpy(szBuffer, rString.data(), rString.size());
    return KELBO2_STATUS_OK;
}

}  // extern "C"
