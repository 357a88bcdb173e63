#include <gtest/gtest.h>

#include <string>

#include "runtime/Encoding.h"
#include "runtime/String.h"

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u16string units;
};

class DecodeUtf8Test : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8Test, GivesTheseCodeUnits) {
    EXPECT_EQ(runtime::DecodeUtf8(GetParam().bytes), GetParam().units) << GetParam().name;
}

// Each ill-formed subsequence becomes one U+FFFD, the maximal subpart of a
// sequence that could still have been valid counting as one.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeUtf8Test,
    ::testing::Values(
        DecodeCase{"ascii", "abc", u"abc"},
        DecodeCase{"empty", "", u""},
        DecodeCase{"ill-formed pair", "abc\xC3\x28", u"abc\uFFFD("},
        DecodeCase{"two-byte", "\xC3\xBC", u"\u00FC"},
        DecodeCase{"three-byte", "\xE2\x82\xAC", u"\u20AC"},
        DecodeCase{"four-byte to surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        DecodeCase{"byte-order mark kept", "\xEF\xBB\xBFx", u"\uFEFFx"},
        DecodeCase{"zero byte kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        DecodeCase{"stray continuation", "\x80x", u"\uFFFDx"},
        DecodeCase{"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD"},
        DecodeCase{"overlong three-byte", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"no such lead byte", "\xF5\x80", u"\uFFFD\uFFFD"},
        DecodeCase{"truncated at end", "\xE2\x82", u"\uFFFD"},
        DecodeCase{"truncated before ascii", "\xE2\x82z", u"\uFFFDz"},
        DecodeCase{"truncated four-byte", "\xF0\x9F\x98", u"\uFFFD"}),
    [](const ::testing::TestParamInfo<DecodeCase>& p) {
        std::string n = p.param.name;
        for (char& c : n) {
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return n;
    });

TEST(EncodeUtf8, PairsAndUnpairedSurrogates) {
    EXPECT_EQ(runtime::EncodeUtf8(u"a\u00FC\u20AC\U0001F600"), "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(runtime::EncodeUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(runtime::EncodeUtf8(std::u16string(1, char16_t(0xDC00)) + u"x"), "\xEF\xBF\xBDx");
    // A high surrogate followed by something other than a low one.
    EXPECT_EQ(runtime::EncodeUtf8(std::u16string{char16_t(0xD83D), u'a'}), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(runtime::EncodeUtf8(std::u16string(u"\0", 1)), std::string("\0", 1));
}

// The leading ASCII run is copied apart from the rest; the text must come out
// the same wherever that run ends.
TEST(EncodeUtf8, AsciiRunOfAnyLengthThenAnythingElse) {
    EXPECT_EQ(runtime::EncodeUtf8(u""), "");
    EXPECT_EQ(runtime::EncodeUtf8(u"Messwert 12"), "Messwert 12");
    EXPECT_EQ(runtime::EncodeUtf8(u"\u00FCber"), "\xC3\xBC" "ber");
    const std::u16string longRun(40, u'x');
    EXPECT_EQ(runtime::EncodeUtf8(longRun + u"\U0001F600" + longRun),
              std::string(40, 'x') + "\xF0\x9F\x98\x80" + std::string(40, 'x'));
    EXPECT_EQ(runtime::EncodeUtf8(longRun + std::u16string(1, char16_t(0xDFFF))),
              std::string(40, 'x') + "\xEF\xBF\xBD");
}

// The ASCII tests read eight bytes at a time and a tail; the narrowing and
// widening passes test the whole text before they keep it.  A single byte or
// unit that is not ASCII must be seen at every position of a word and of the
// tail, and the text must come out as the decoder and the encoder give it.
TEST(AsciiFastPaths, OneNonAsciiByteOrUnitAtEveryPosition) {
    EXPECT_TRUE(runtime::IsAscii(""));
    EXPECT_TRUE(runtime::IsAscii(std::string(17, '\x7F')));
    for (std::size_t length = 1; length <= 20; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            SCOPED_TRACE("length " + std::to_string(length) + ", at " + std::to_string(at));
            std::string bytes(length, 'a');
            EXPECT_TRUE(runtime::IsAscii(bytes));
            bytes[at] = '\x80';
            EXPECT_FALSE(runtime::IsAscii(bytes));
            // A stray continuation byte is one U+FFFD in the decoded text.
            std::u16string units(length, u'a');
            units[at] = 0xFFFD;
            EXPECT_EQ(runtime::String::FromUtf8(bytes).Units(), units);
            units[at] = 0x00FC;
            EXPECT_EQ(runtime::EncodeUtf8(units),
                      std::string(at, 'a') + "\xC3\xBC" + std::string(length - at - 1, 'a'));
            units[at] = 0x0080;
            EXPECT_EQ(runtime::EncodeUtf8(units),
                      std::string(at, 'a') + "\xC2\x80" + std::string(length - at - 1, 'a'));
            // A unit whose low byte alone would pass for ASCII.
            units[at] = 0x0141;
            EXPECT_EQ(runtime::EncodeUtf8(units),
                      std::string(at, 'a') + "\xC5\x81" + std::string(length - at - 1, 'a'));
        }
    }
}

TEST(RuntimeString, NullAndEmptyDiffer) {
    const runtime::String null;
    const runtime::String empty(u"");
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_NE(null, empty);
    EXPECT_EQ(null, runtime::String());
    EXPECT_EQ(runtime::String(u"ab"), runtime::String::FromUtf8("ab"));
    EXPECT_FALSE((null + null).IsNull());
    EXPECT_EQ(null.ToUtf8(), "");
}

// Copies share one block of units: each copy, assignment and move must keep
// the units alive exactly as long as one string holds them (ASan and LSan
// see a count that is off by one either way).
TEST(RuntimeString, CopiesOutliveTheOriginalAndMovesLeaveNull) {
    runtime::String copy;
    {
        const runtime::String original = runtime::String::FromUtf8("Reaktor 1/Temperatur");
        copy = original;
        runtime::String second(original);
        second = copy;
        EXPECT_EQ(second, original);
    }
    EXPECT_EQ(copy.ToUtf8(), "Reaktor 1/Temperatur");
    runtime::String moved(std::move(copy));
    EXPECT_TRUE(copy.IsNull());  // NOLINT(bugprone-use-after-move): a moved-from string is null
    EXPECT_EQ(moved.Length(), 20u);
    runtime::String assigned(u"x");
    assigned = std::move(moved);
    EXPECT_EQ(assigned.ToUtf8(), "Reaktor 1/Temperatur");
}

// ASCII text is copied unit for unit; anything else goes through the decoder
// and takes its length from it, not from the byte count.
TEST(RuntimeString, FromUtf8KeepsEveryUnitAndOnlyThose) {
    EXPECT_EQ(runtime::String::FromUtf8(std::string("a\0b", 3)).Units(), std::u16string_view(u"a\0b", 3));
    const runtime::String german = runtime::String::FromUtf8("Dr\xC3\xBC" "ck");
    EXPECT_EQ(german.Length(), 5u);
    EXPECT_EQ(german, runtime::String(u"Dr\u00FCck"));
    const runtime::String joined = german + runtime::String() + runtime::String(u"!");
    EXPECT_EQ(joined.ToUtf8(), "Dr\xC3\xBC" "ck!");
    EXPECT_TRUE(runtime::String::FromUtf8("").IsEmpty());
    EXPECT_FALSE(runtime::String::FromUtf8("").IsNull());
}

}  // namespace
