// String handles: the addresses of heap byte strings that the library hands to
// the host, which frees each with kelbo2_stringFree.
#pragma once

#include <memory>
#include <string>

#include "interface/Conversions.h"
#include "interface/Handles.h"

namespace kelbo {

// A new string object holding a copy of every byte of rstr, in an owning
// holder until it is handed out.  Throws std::bad_alloc.
std::unique_ptr<BasicString> NewString(const BasicString& rstr);

// A new string object holding the bytes of a zero-terminated text before its
// first zero byte.
std::unique_ptr<BasicString> NewStringFromText(const char* szText);

// Makes the handle the way kelbo2_stringCreate does and writes it to
// *phString; returns the status.  Memory exhaustion gives KELBO2_STATUS_ERROR
// and writes nothing.  phString must not be null.
kelbo2_status_enum CreateStringHandle(const char* szText, kelbo2_string_struct** phString) noexcept;

}  // namespace kelbo
