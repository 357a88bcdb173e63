// The fuzzers' view of their input: numbers and texts taken from the front
// of the bytes, zeros once the bytes run out, so that every input means
// something and a longer input means more of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* pData, std::size_t size) noexcept : m_pData(pData), m_size(size) {}

    bool Empty() const noexcept { return m_position >= m_size; }
    std::uint8_t Byte() noexcept { return m_position < m_size ? m_pData[m_position++] : 0; }
    // A number below `bound` (bound > 0).
    std::uint32_t Below(std::uint32_t bound) noexcept {
        const std::uint32_t value = static_cast<std::uint32_t>(Byte()) | static_cast<std::uint32_t>(Byte()) << 8;
        return value % bound;
    }
    std::int64_t Int64() noexcept {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value = value << 8 | Byte();
        return static_cast<std::int64_t>(value);
    }
    // Up to `maxLength` bytes of any value, zero bytes and ill-formed UTF-8
    // included.
    std::string Text(std::size_t maxLength) {
        const std::size_t length = Byte() % (maxLength + 1);
        std::string text;
        for (std::size_t i = 0; i < length && !Empty(); ++i) text += static_cast<char>(Byte());
        return text;
    }

private:
    const std::uint8_t* m_pData;
    std::size_t m_size;
    std::size_t m_position = 0;
};

}  // namespace fuzz
