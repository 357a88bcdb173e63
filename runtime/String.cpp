#include "runtime/String.h"

#include "runtime/Encoding.h"

namespace runtime {

namespace {
const std::u16string& EmptyUnits() {
    static const std::u16string empty;
    return empty;
}
}  // namespace

String::String(std::u16string units) : m_pUnits(std::make_shared<const std::u16string>(std::move(units))) {}

String::String(const char16_t* units) : String(std::u16string(units ? units : u"")) {}

String String::FromUtf8(std::string_view bytes) { return String(DecodeUtf8(bytes)); }

const std::u16string& String::Units() const noexcept { return m_pUnits ? *m_pUnits : EmptyUnits(); }

std::string String::ToUtf8() const { return m_pUnits ? EncodeUtf8(*m_pUnits) : std::string(); }

bool operator==(const String& a, const String& b) noexcept {
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
    return a.m_pUnits == b.m_pUnits || *a.m_pUnits == *b.m_pUnits;
}

String operator+(const String& a, const String& b) {
    std::u16string units;
    units.reserve(a.Length() + b.Length());
    units += a.Units();
    units += b.Units();
    return String(std::move(units));
}

}  // namespace runtime
