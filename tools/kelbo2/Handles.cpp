#include "tools/kelbo2/Handles.h"

namespace kelbo2cli {

Session::Session(const Api& api) : m_api(api) {
    Check(m_api.initialize(), "kelbo2_initialize");
}

Session::~Session() {
    m_api.uninitialize();
}

std::string CopyString(const Api& api, kelbo2_string_struct* hString) {
    // The first call only learns the length; it answers BUFFER_TOO_SMALL for
    // any non-empty string.
    unsigned int uLength = 0;
    const kelbo2_status_enum probe = api.stringCopy(hString, nullptr, &uLength);
    if (probe == KELBO2_STATUS_OK && uLength == 0) return {};
    if (probe != KELBO2_STATUS_BUFFER_TOO_SMALL) Check(probe, "kelbo2_stringCopy");
    std::string bytes(uLength, '\0');
    unsigned int uCapacity = uLength;
    Check(api.stringCopy(hString, bytes.data(), &uCapacity), "kelbo2_stringCopy");
    bytes.resize(uCapacity);
    return bytes;
}

}  // namespace kelbo2cli
