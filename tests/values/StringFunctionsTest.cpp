/*
 * Tests the C string functions: create, free, and the copy that reports a length and fills the
 * caller's buffer. Handles come from MakeString when the text may stop at its first zero byte, and
 * from ToHandle around a std::string when it holds zero bytes or is longer than 32 bits can count.
 * The third argument of kelbo2_stringCopy carries the capacity in and the length out, so it must
 * be set again before a repeated call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/values/HandleHolders.h"
#include "interface/Handles.h"
#include "values/StringHandle.h"

namespace kelbo::test {
namespace {

using namespace std::string_literals;

// None of the copied texts contains this character, so a byte that was written stands out against
// it.
constexpr char kUntouched = '#';

TEST(StringCreateTest, RefusesNullArgumentsWithoutWriting) {
    // The marker points to no real object, so it stays in a plain pointer: a StringHolder would
    // pass it to kelbo2_stringFree.
    kelbo2_string_struct* h = StringMarker();
    EXPECT_EQ(kelbo2_stringCreate(nullptr, &h), KELBO2_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(h, StringMarker());
    EXPECT_EQ(kelbo2_stringCreate("text", nullptr), KELBO2_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kelbo2_stringCreate(nullptr, nullptr), KELBO2_STATUS_INVALID_ARGUMENT);
}

TEST(StringCreateTest, KeepsTheBytesBeforeTheFirstZeroByte) {
    struct Case {
        const char* szIn;
        std::string strExpected;
    };
    // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
    // and the next letter, e, is one.
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"ab\0cd", "ab"},
        {"\0after", ""},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},  // bytes, not characters
        {"\xC3\x28 ill-formed", "\xC3\x28 ill-formed"},                                  // passed on unchecked
    };
    for (const Case& rCase : cases) {
        StringHolder string = MakeString(rCase.szIn);
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(CopyOut(string.get()), rCase.strExpected);
    }
}

TEST(StringFreeTest, NullHandleIsAccepted) { EXPECT_EQ(kelbo2_stringFree(nullptr), KELBO2_STATUS_OK); }

// The copy protocol: the length is stored before the capacity is compared and
// before the buffer is looked at, and the buffer is written only with OK and
// only in its first L bytes.
TEST(StringCopyTest, CapacityAndBufferCases) {
    struct Case {
        const char* szName;
        const char* szString;
        unsigned int uCapacity;
        bool bNullBuffer;
        kelbo2_status_enum eStatus;
        unsigned int uLength;
        std::string strBuffer;  // the whole 8-byte buffer afterwards
    };
    const std::string strFresh(8, kUntouched);
    const std::vector<Case> cases = {
        {"empty, capacity 0, null buffer", "", 0, true, KELBO2_STATUS_OK, 0, strFresh},
        {"empty, room, buffer untouched", "", 8, false, KELBO2_STATUS_OK, 0, strFresh},
        {"first call to learn the length", "hello", 0, true, KELBO2_STATUS_BUFFER_TOO_SMALL, 5, strFresh},
        {"capacity one short", "hello", 4, false, KELBO2_STATUS_BUFFER_TOO_SMALL, 5, strFresh},
        {"capacity one short, null buffer", "hello", 4, true, KELBO2_STATUS_BUFFER_TOO_SMALL, 5, strFresh},
        {"capacity equal to the length", "hello", 5, false, KELBO2_STATUS_OK, 5, "hello###"},
        {"capacity beyond the length", "hello", 8, false, KELBO2_STATUS_OK, 5, "hello###"},
        {"huge capacity", "hello", 0xFFFFFFFFu, false, KELBO2_STATUS_OK, 5, "hello###"},
        {"fits, null buffer", "hello", 5, true, KELBO2_STATUS_INVALID_ARGUMENT, 5, strFresh},
        {"one byte", "x", 1, false, KELBO2_STATUS_OK, 1, "x#######"},
    };
    for (const Case& rCase : cases) {
        SCOPED_TRACE(rCase.szName);
        StringHolder string = MakeString(rCase.szString);
        std::string strBuffer = strFresh;
        // One variable carries both values: for "hello", 4 goes in and 5 comes back with
        // BUFFER_TOO_SMALL, while 5 is just enough because no terminating zero is written.
        unsigned int uLength = rCase.uCapacity;
        // In the huge-capacity case the real buffer still has 8 bytes; the call stays inside it
        // only because it writes the 5 bytes of the text and does not fill up to the capacity.
        EXPECT_EQ(kelbo2_stringCopy(string.get(), rCase.bNullBuffer ? nullptr : strBuffer.data(), &uLength),
                  rCase.eStatus);
        EXPECT_EQ(uLength, rCase.uLength);
        EXPECT_EQ(strBuffer, rCase.strBuffer);
    }
}

TEST(StringCopyTest, NullHandleOrLengthPointerIsRefusedWithNothingReadOrWritten) {
    std::string strBuffer(4, kUntouched);
    unsigned int uLength = 4;
    EXPECT_EQ(kelbo2_stringCopy(nullptr, strBuffer.data(), &uLength), KELBO2_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(uLength, 4u);
    EXPECT_EQ(strBuffer, std::string(4, kUntouched));

    StringHolder string = MakeString("abc");
    EXPECT_EQ(kelbo2_stringCopy(string.get(), strBuffer.data(), nullptr), KELBO2_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kelbo2_stringCopy(string.get(), nullptr, nullptr), KELBO2_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(strBuffer, std::string(4, kUntouched));
}

TEST(StringCopyTest, CopiesZeroBytesAndCanBeRepeated) {
    const std::string strText = "a\0b\0"s;
    // Built from a std::string, since kelbo2_stringCreate would keep just the "a" before the first
    // zero byte.
    StringHolder string(ToHandle(NewString(strText).release()));
    for (int iRound = 0; iRound < 3; ++iRound) {
        // Two bytes more than the 4-byte text, so the last two must still be # afterwards. Buffer
        // and capacity are renewed each round because the call overwrites both.
        std::string strBuffer(6, kUntouched);
        unsigned int uLength = 6;
        ASSERT_EQ(kelbo2_stringCopy(string.get(), strBuffer.data(), &uLength), KELBO2_STATUS_OK);
        EXPECT_EQ(uLength, 4u);
        EXPECT_EQ(strBuffer, "a\0b\0##"s);
    }
}

// A length that does not fit 32 bits must not be reported wrapped (2^32 + 3
// would read as 3 and invite a 3-byte buffer): it reads as the largest value
// and no capacity suffices.  Needs 4 GiB, so it runs only on request:
//   values_tests --gtest_also_run_disabled_tests --gtest_filter='*Beyond32Bits*'
TEST(StringCopyTest, DISABLED_LengthBeyond32BitsSaturatesAndIsAlwaysTooSmall) {
    const std::uint64_t uLength = (std::uint64_t{1} << 32) + 3;
    // The handle takes over this very string, so the text exists once in memory. size_t must be 64
    // bits wide, or the cast would cut the length to 3.
    auto pText = std::make_unique<std::string>(static_cast<std::size_t>(uLength), 'x');
    StringHolder string(ToHandle(pText.release()));
    // 3 is the wrapped length, which a 32-bit comparison would accept; 0xFFFFFFFF equals the
    // reported length and is still 4 bytes short of the real one.
    for (unsigned int uCapacity : {0u, 3u, 0xFFFFFFFFu}) {
        std::string strBuffer(8, kUntouched);
        unsigned int uInOut = uCapacity;
        EXPECT_EQ(kelbo2_stringCopy(string.get(), strBuffer.data(), &uInOut), KELBO2_STATUS_BUFFER_TOO_SMALL);
        EXPECT_EQ(uInOut, 0xFFFFFFFFu);
        EXPECT_EQ(strBuffer, std::string(8, kUntouched));
    }
}

}  // namespace
}  // namespace kelbo::test
