#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "values/Item.h"

namespace kelbo {
namespace {

using namespace std::string_literals;

// Texts long enough to live on the heap, so a move that copied instead of
// taking over would still be told apart by the source keeping its text.
const std::string kLongText = "a text well beyond any small-string buffer, with a zero\0inside"s;

TEST(ItemTest, EachKindAnswersOnlyForItsOwnType) {
    const Item null;
    const Item text(kLongText);
    const Item number(2.5f);

    EXPECT_EQ(null.GetType(), KELBO2_VALUE_NULL);
    EXPECT_EQ(null.GetString(), nullptr);
    EXPECT_EQ(null.GetFloat(), nullptr);

    EXPECT_EQ(text.GetType(), KELBO2_VALUE_STRING);
    ASSERT_NE(text.GetString(), nullptr);
    EXPECT_EQ(*text.GetString(), kLongText);  // every byte, the zero byte too
    EXPECT_EQ(text.GetFloat(), nullptr);

    EXPECT_EQ(number.GetType(), KELBO2_VALUE_FLOAT);
    ASSERT_NE(number.GetFloat(), nullptr);
    EXPECT_EQ(*number.GetFloat(), 2.5f);
    EXPECT_EQ(number.GetString(), nullptr);
}

TEST(ItemTest, MoveAssignmentTakesTypeValueAndTextAndEmptiesTheSourceText) {
    Item target(7.0f);
    Item source(kLongText);
    const char* pBytes = source.GetString()->data();

    Item& rResult = (target = std::move(source));

    EXPECT_EQ(&rResult, &target);
    EXPECT_EQ(target.GetType(), KELBO2_VALUE_STRING);
    EXPECT_EQ(target.GetFloat(), nullptr);
    ASSERT_NE(target.GetString(), nullptr);
    EXPECT_EQ(*target.GetString(), kLongText);
    EXPECT_EQ(target.GetString()->data(), pBytes) << "the text was copied, not taken over";
    ASSERT_NE(source.GetString(), nullptr);
    EXPECT_TRUE(source.GetString()->empty());
}

TEST(ItemTest, MoveConstructionLeavesTheSourceWithAnEmptyText) {
    Item source(kLongText);
    Item target(std::move(source));
    ASSERT_NE(target.GetString(), nullptr);
    EXPECT_EQ(*target.GetString(), kLongText);
    ASSERT_NE(source.GetString(), nullptr);
    EXPECT_TRUE(source.GetString()->empty());
}

}  // namespace
}  // namespace kelbo
