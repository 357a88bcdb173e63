/*
 * Copies text into heap strings held by unique_ptr, and gives up that ownership only when a handle
 * is made.
 */
#include "values/StringHandle.h"

#include <cstring>

#include "interface/StatusFrame.h"

namespace kelbo {

std::unique_ptr<BasicString> NewString(const BasicString& rstr) { return std::make_unique<BasicString>(rstr); }

std::unique_ptr<BasicString> NewStringFromText(const char* szText) {
    return std::make_unique<BasicString>(szText, std::strlen(szText));
}

kelbo2_status_enum CreateStringHandle(const char* szText, kelbo2_string_struct** phString) noexcept {
    return StatusFrame([&] {
        // The allocation comes before the write to *phString, so a throw leaves the caller's
        // variable untouched.
        std::unique_ptr<BasicString> pString = NewStringFromText(szText);
        *phString = ToHandle(pString.release());
        return KELBO2_STATUS_OK;
    });
}

}  // namespace kelbo
