/*
 * Tests the identity text in two steps: the formatter with fixed instants, then the exported
 * function that hands the text out as a string handle. The handle tests read through
 * kelbo2_stringCopy, whose length argument carries the capacity in and the text's length out. A
 * handle obtained here is freed by the test that asked for it.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "kelbo2.h"
#include "lifecycle/BuildInstant.h"
#include "lifecycle/Identity.h"

namespace {

TEST(IdentityFormat, WritesTheBuildInstantAsMonthDayYearAndTime) {
    struct Case {
        // Needs 64 bits: the last second of the year 9999, 253402300799, does not fit in 32.
        std::int64_t unixSeconds;
        const char* text;
    };
    const Case cases[] = {
        {1662117094, "Orvid Access Kelbo (Sep  2 2022 11:11:34)"},  // a day below 10 gets a leading blank
        {946598400, "Orvid Access Kelbo (Dec 31 1999 00:00:00)"},
        {1709251199, "Orvid Access Kelbo (Feb 29 2024 23:59:59)"},  // leap day, last second
        {1696489689, "Orvid Access Kelbo (Oct  5 2023 07:08:09)"},
        {0, "Orvid Access Kelbo (Jan  1 1970 00:00:00)"},
        {253402300799, "Orvid Access Kelbo (Dec 31 9999 23:59:59)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kelbo::FormatIdentity(c.unixSeconds).text, std::string(c.text)) << c.unixSeconds;
    }
    // The prefix up to the bracket fills places 0 to 19, "Sep" 20 to 22 and a blank 23, so place
    // 24 is the tens digit of the day, blank for the 2nd.
    static_assert(kelbo::FormatIdentity(1662117094).text[24] == ' ', "made at compile time");
}

// The text of a handle, read with the capacity it needs.
std::string Copy(kelbo2_string_struct* hString) {
    // Asks with no buffer and capacity 0, which fails but reports the length needed; the second
    // call then fills a string of exactly that size.
    unsigned int uLength = 0;
    EXPECT_EQ(kelbo2_stringCopy(hString, nullptr, &uLength), KELBO2_STATUS_BUFFER_TOO_SMALL);
    std::string text(uLength, '\0');
    EXPECT_EQ(kelbo2_stringCopy(hString, text.data(), &uLength), KELBO2_STATUS_OK);
    return text;
}

TEST(Identity, IsTheTextOfThisBuild) {
    kelbo2_string_struct* hIdentity = nullptr;
    ASSERT_EQ(kelbo2_getIdentity(&hIdentity), KELBO2_STATUS_OK);
    const std::string identity = Copy(hIdentity);
    kelbo2_stringFree(hIdentity);

    // Formatted by the build system from the same instant.
    EXPECT_EQ(identity, KELBO_BUILD_IDENTITY_TEXT);
    // 20 characters up to and including the opening bracket, 20 for date and time, and the closing
    // bracket.
    EXPECT_EQ(identity.size(), 41u);
    EXPECT_TRUE(std::regex_match(identity, std::regex("Orvid Access Kelbo \\((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|"
                                                      "Nov|Dec) [ 1-3][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\)")))
        << identity;
}

TEST(Identity, CopiesWholeIntoExactlyItsLengthAndNoLess) {
    kelbo2_string_struct* hIdentity = nullptr;
    ASSERT_EQ(kelbo2_getIdentity(&hIdentity), KELBO2_STATUS_OK);

    // One place more than the text, filled with a mark that the text does not contain, so a write
    // past the end shows.
    char buffer[42];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    unsigned int uLength = 41;
    EXPECT_EQ(kelbo2_stringCopy(hIdentity, buffer, &uLength), KELBO2_STATUS_OK);
    EXPECT_EQ(uLength, 41u);
    EXPECT_EQ(std::string(buffer, 41), KELBO_BUILD_IDENTITY_TEXT);
    EXPECT_EQ(buffer[41], '#') << "no terminator is written";

    std::fill(std::begin(buffer), std::end(buffer), '#');
    // One short of the text: the call must report 41 and leave the whole buffer as it was, with no
    // partial copy.
    uLength = 40;
    EXPECT_EQ(kelbo2_stringCopy(hIdentity, buffer, &uLength), KELBO2_STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(uLength, 41u);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#'));
    kelbo2_stringFree(hIdentity);
}

TEST(Identity, EachCallMakesANewHandle) {
    kelbo2_string_struct* hFirst = nullptr;
    kelbo2_string_struct* hSecond = nullptr;
    ASSERT_EQ(kelbo2_getIdentity(&hFirst), KELBO2_STATUS_OK);
    ASSERT_EQ(kelbo2_getIdentity(&hSecond), KELBO2_STATUS_OK);
    // Both handles are still held here; had the first been freed earlier, its address could have
    // been used again.
    EXPECT_NE(hFirst, hSecond);
    EXPECT_EQ(Copy(hFirst), Copy(hSecond));
    kelbo2_stringFree(hFirst);
    kelbo2_stringFree(hSecond);
}

TEST(Identity, RefusesANullOutPointer) { EXPECT_EQ(kelbo2_getIdentity(nullptr), KELBO2_STATUS_INVALID_ARGUMENT); }

}  // namespace
