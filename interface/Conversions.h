// The conversions between the C side (UTF-8 byte strings, Unix seconds) and
// the runtime's terms (UTF-16 strings, date-times, durations) that every
// function crossing the boundary uses.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/DateTime.h"
#include "runtime/String.h"
#include "interface/kelbo2.h"

namespace kelbo {

// The library's byte string: length-counted, UTF-8 by convention, may hold
// zero bytes.
using BasicString = std::string;

// UTF-8 bytes to a runtime string; every ill-formed sequence becomes U+FFFD.
// An empty byte string gives an empty runtime string, never a null one.
runtime::String BasicStringToManagedString(const BasicString& rstr);

// A runtime string to UTF-8; null and empty both give an empty byte string,
// an unpaired surrogate gives EF BF BD.
BasicString ManagedStringToBasicString(const runtime::String& hManagedString);

// A zero-terminated text from the host: its bytes before the first zero byte,
// decoded as BasicStringToManagedString does.
runtime::String TextToManagedString(const char* szText);

// Unix seconds to a UTC date-time; a negative time gives the minimum value.
runtime::DateTime UnixTimeToManagedTime(std::int64_t timeUnix);

// A date-time to Unix seconds, truncated toward zero; -1 for the minimum and
// the maximum value.  Local and unspecified date-times are converted to UTC by
// the machine's time-zone rules first.
std::int64_t ManagedTimeToUnixTime(const runtime::DateTime& timeManaged);

// A duration in seconds to a runtime duration.
runtime::TimeSpan UnixDurationToManagedDuration(std::int64_t timeSeconds);

// Narrowing at the interface: the low 32 bits, two's complement for times.
kelbo2_long NarrowTime(std::int64_t time) noexcept;
unsigned int NarrowCount(std::uint64_t count) noexcept;

}  // namespace kelbo
