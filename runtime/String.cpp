#include "runtime/String.h"

#include <cstring>
#include <new>

#include "runtime/Encoding.h"

namespace runtime {

// Returns a block with one reference, owned by the caller, and length 0. The capacity is not
// stored, and a size whose byte count would overflow throws bad_alloc.
String::Block* String::Allocate(std::size_t capacity) {
    static_assert(sizeof(Block) % alignof(char16_t) == 0, "the units follow the block's header");
    if (capacity > (static_cast<std::size_t>(-1) - sizeof(Block)) / sizeof(char16_t)) throw std::bad_alloc();
    void* pMemory = ::operator new(sizeof(Block) + capacity * sizeof(char16_t));
    return new (pMemory) Block{{1}, 0};
}

void String::Free(Block* pBlock) noexcept {
    pBlock->~Block();
    ::operator delete(pBlock);
}

String::String(std::u16string_view units) : m_pBlock(Allocate(units.size())) {
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!units.empty()) std::memcpy(UnitsOf(m_pBlock), units.data(), units.size() * sizeof(char16_t));
    m_pBlock->length = units.size();
}

String::String(const char16_t* units) : String(std::u16string_view(units != nullptr ? units : u"")) {}

String String::FromUtf8(std::string_view bytes) {
    // Never more units than bytes.  The bytes are widened in one pass that
    // notes whether any was not ASCII; such a text is decoded apart instead
    // (the block it leaves goes with `text`), so that its block is not three
    // times too long.
    String text;
    text.m_pBlock = Allocate(bytes.size());
    char16_t* pUnits = UnitsOf(text.m_pBlock);
    unsigned char any = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        any |= b;
        pUnits[i] = b;
    }
    if (any >= 0x80) return String(DecodeUtf8(bytes));
    text.m_pBlock->length = bytes.size();
    return text;
}

std::string String::ToUtf8() const { return m_pBlock != nullptr ? EncodeUtf8(Units()) : std::string(); }

bool operator==(const String& a, const String& b) noexcept {
    // Null and empty have equal units, so null is settled first.
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
    return a.m_pBlock == b.m_pBlock || a.Units() == b.Units();
}

String operator+(const String& a, const String& b) {
    String joined;
    // Two null operands still get a block, so the result is empty, not null.
    joined.m_pBlock = String::Allocate(a.Length() + b.Length());
    char16_t* pUnits = String::UnitsOf(joined.m_pBlock);
    if (a.Length() != 0) std::memcpy(pUnits, a.Data(), a.Length() * sizeof(char16_t));
    if (b.Length() != 0) std::memcpy(pUnits + a.Length(), b.Data(), b.Length() * sizeof(char16_t));
    joined.m_pBlock->length = a.Length() + b.Length();
    return joined;
}

}  // namespace runtime
