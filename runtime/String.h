// The runtime's text type: an immutable sequence of UTF-16 code units, or
// null.  Null and empty are different values.  Copies share the units, as
// references to one runtime string do.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/RuntimeApi.h"

namespace runtime {

class RUNTIME_API String {
public:
    // The null string.
    String() noexcept = default;
    // A string holding these code units (never null, possibly empty).
    explicit String(std::u16string units);
    // A string holding the units of a literal, e.g. String(u"Node::Node").
    String(const char16_t* units);  // NOLINT(google-explicit-constructor): literals read naturally

    // Decodes UTF-8 with U+FFFD for every ill-formed sequence; never null.
    static String FromUtf8(std::string_view bytes);

    bool IsNull() const noexcept { return !m_pUnits; }
    bool IsEmpty() const noexcept { return !m_pUnits || m_pUnits->empty(); }
    // The code units; empty for the null string.
    const std::u16string& Units() const noexcept;
    std::size_t Length() const noexcept { return m_pUnits ? m_pUnits->size() : 0; }

    // UTF-8 with U+FFFD for unpaired surrogates; empty for the null string.
    std::string ToUtf8() const;

    // Ordinal comparison; the null string equals only the null string.
    friend RUNTIME_API bool operator==(const String& a, const String& b) noexcept;
    friend bool operator!=(const String& a, const String& b) noexcept { return !(a == b); }
    // Concatenation; a null operand counts as empty, the result is never null.
    friend RUNTIME_API String operator+(const String& a, const String& b);

private:
    std::shared_ptr<const std::u16string> m_pUnits;
};

}  // namespace runtime
