// The runtime's text type: an immutable sequence of UTF-16 code units, or
// null.  Null and empty are different values.  Copies share the units, as
// references to one runtime string do.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/RuntimeApi.h"

namespace runtime {

class RUNTIME_API String {
public:
    // The null string.
    String() noexcept = default;
    // A string holding these code units (never null, possibly empty).
    explicit String(std::u16string_view units);
    // A string holding the units of a literal, e.g. String(u"Node::Node").
    String(const char16_t* units);  // NOLINT(google-explicit-constructor): literals read naturally

    String(const String& other) noexcept : m_pBlock(other.m_pBlock) { Retain(); }
    String(String&& other) noexcept : m_pBlock(other.m_pBlock) { other.m_pBlock = nullptr; }
    String& operator=(const String& other) noexcept {
        String(other).Swap(*this);
        return *this;
    }
    String& operator=(String&& other) noexcept {
        String(std::move(other)).Swap(*this);
        return *this;
    }
    ~String() { Release(); }

    // Decodes UTF-8 with U+FFFD for every ill-formed sequence; never null.
    static String FromUtf8(std::string_view bytes);

    bool IsNull() const noexcept { return m_pBlock == nullptr; }
    bool IsEmpty() const noexcept { return Length() == 0; }
    // The code units; empty for the null string.
    std::u16string_view Units() const noexcept { return {Data(), Length()}; }
    std::size_t Length() const noexcept { return m_pBlock != nullptr ? m_pBlock->length : 0; }

    // UTF-8 with U+FFFD for unpaired surrogates; empty for the null string.
    std::string ToUtf8() const;

    // Ordinal comparison; the null string equals only the null string.
    friend RUNTIME_API bool operator==(const String& a, const String& b) noexcept;
    friend bool operator!=(const String& a, const String& b) noexcept { return !(a == b); }
    // Concatenation; a null operand counts as empty, the result is never null.
    friend RUNTIME_API String operator+(const String& a, const String& b);

private:
    // One allocation holds the count, the length and the units after them,
    // so that a name costs one block on the heap, not a control block and a
    // buffer (a tree of a million tags makes a million of them).
    struct Block {
        std::atomic<std::size_t> references;
        std::size_t length;
    };

    static Block* Allocate(std::size_t capacity);
    static char16_t* UnitsOf(Block* pBlock) noexcept { return reinterpret_cast<char16_t*>(pBlock + 1); }
    const char16_t* Data() const noexcept { return m_pBlock != nullptr ? UnitsOf(m_pBlock) : u""; }
    void Retain() const noexcept {
        if (m_pBlock != nullptr) m_pBlock->references.fetch_add(1, std::memory_order_relaxed);
    }
    void Release() noexcept {
        if (m_pBlock != nullptr && m_pBlock->references.fetch_sub(1, std::memory_order_acq_rel) == 1) Free(m_pBlock);
    }
    static void Free(Block* pBlock) noexcept;
    void Swap(String& other) noexcept { std::swap(m_pBlock, other.m_pBlock); }

    Block* m_pBlock = nullptr;
};

}  // namespace runtime
