// Owning holders for the vector and string handles a test receives, and the
// host's two-call way of copying a string handle out.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kelbo2.h"

namespace kelbo::test {

struct VectorFree {
    void operator()(kelbo2_vector_struct* h) const noexcept { kelbo2_vectorFree(h); }
};
struct StringFree {
    void operator()(kelbo2_string_struct* h) const noexcept { kelbo2_stringFree(h); }
};
using VectorHolder = std::unique_ptr<kelbo2_vector_struct, VectorFree>;
using StringHolder = std::unique_ptr<kelbo2_string_struct, StringFree>;

// Markers that a failing call must leave in place.
inline kelbo2_vector_struct* VectorMarker() { return reinterpret_cast<kelbo2_vector_struct*>(0x5A5A5A5A); }
inline kelbo2_string_struct* StringMarker() { return reinterpret_cast<kelbo2_string_struct*>(0xA5A5A5A5); }

inline VectorHolder MakeVector(unsigned int uLength) {
    kelbo2_vector_struct* h = nullptr;
    EXPECT_EQ(kelbo2_vectorCreate(uLength, &h), KELBO2_STATUS_OK);
    return VectorHolder(h);
}

inline StringHolder MakeString(const char* sz) {
    kelbo2_string_struct* h = nullptr;
    EXPECT_EQ(kelbo2_stringCreate(sz, &h), KELBO2_STATUS_OK);
    return StringHolder(h);
}

// Asks for the length with capacity 0, then copies into a buffer of exactly
// that size.
inline std::string CopyOut(kelbo2_string_struct* h) {
    unsigned int uLength = 0;
    const kelbo2_status_enum eFirst = kelbo2_stringCopy(h, nullptr, &uLength);
    if (uLength == 0) {
        EXPECT_EQ(eFirst, KELBO2_STATUS_OK);
        return std::string();
    }
    EXPECT_EQ(eFirst, KELBO2_STATUS_BUFFER_TOO_SMALL);
    std::string str(uLength, '\x7F');
    unsigned int uCapacity = uLength;
    EXPECT_EQ(kelbo2_stringCopy(h, str.data(), &uCapacity), KELBO2_STATUS_OK);
    EXPECT_EQ(uCapacity, uLength);
    return str;
}

// The text of a string cell, through a string handle that is freed again.
inline std::string CellText(kelbo2_vector_struct* h, unsigned int uIndex) {
    kelbo2_string_struct* hString = nullptr;
    EXPECT_EQ(kelbo2_vectorGetString(h, uIndex, &hString), KELBO2_STATUS_OK);
    StringHolder string(hString);
    return string ? CopyOut(string.get()) : std::string("<no string>");
}

}  // namespace kelbo::test
