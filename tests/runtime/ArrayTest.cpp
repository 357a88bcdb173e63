/*
 * Checks the runtime types the reads are built on: arrays with checked bounds and sizes, boxed
 * objects that know their exact type, and the message text taken from a caught exception. Arrays
 * are reached through shared references, and copies of an object share one box, so the lifetime
 * test watches an array through a weak pointer while copies come and go. The tests stand alone and
 * need no connection or fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Object.h"

namespace {

using runtime::Object;
using runtime::TypeCode;

TEST(RuntimeArray, SlotsStartEmptyAndBoundsAreChecked) {
    auto values = runtime::NewArray<Object>(3);
    EXPECT_EQ(values->Length(), 3);
    for (const Object& slot : *values) EXPECT_TRUE(slot.IsNull());
    (*values)[2] = Object::BoxInt32(7);
    EXPECT_EQ((*values)[2].UnboxInt32(), 7);
    // For length 3 the valid indexes are 0 to 2, so 3 is the first one past the end. A negative
    // index is refused as well and does not count from the back.
    EXPECT_THROW((*values)[3], runtime::IndexOutOfRangeException);
    EXPECT_THROW((*values)[-1], runtime::IndexOutOfRangeException);
}

TEST(RuntimeArray, SizeLimitsRaiseBeforeAllocating) {
    // The two bad sizes raise different exceptions: a negative length is an overflow, while 2^31,
    // one more than a signed 32-bit length can hold, counts as out of memory.
    EXPECT_THROW(runtime::NewArray<Object>(-1), runtime::OverflowException);
    EXPECT_THROW(runtime::NewArray<Object>(std::int64_t{1} << 31), runtime::OutOfMemoryException);
    // More than 2 GiB of slots is refused by the runtime whatever the count.
    EXPECT_THROW(runtime::NewArray<runtime::Ref<runtime::ObjectArray>>(std::int64_t{1} << 30),
                 runtime::OutOfMemoryException);
    // Zero is a valid length and gives a real, empty array instead of a null reference.
    EXPECT_EQ(runtime::NewArray<Object>(0)->Length(), 0);
}

TEST(RuntimeObject, ExactTypesAndCasts) {
    const Object values[] = {Object::BoxSingle(1.5f),   Object::BoxDouble(2.5),
                             Object::BoxInt32(3),        Object::BoxInt64(4),
                             Object::BoxBoolean(true),   Object::BoxDateTime(runtime::DateTime()),
                             Object::BoxDecimal({}),     Object::BoxString(runtime::String(u"x")),
                             Object::BoxArray(runtime::NewArray<Object>(1)),
                             Object::BoxOther(std::make_shared<runtime::OtherObject>())};
    const TypeCode types[] = {TypeCode::Single,  TypeCode::Double,   TypeCode::Int32,   TypeCode::Int64,
                              TypeCode::Boolean, TypeCode::DateTime, TypeCode::Decimal, TypeCode::String,
                              TypeCode::Array,   TypeCode::Other};
    // Values and types are paired by position, so both lists must be kept in the same order; the
    // index is printed on failure.
    for (std::size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(values[i].GetTypeCode(), types[i]) << i;
    // Unboxing needs the exact type: a double is not narrowed to a single, and a single is not
    // widened to a double either.
    EXPECT_THROW(values[1].UnboxSingle(), runtime::InvalidCastException);
    EXPECT_THROW(values[0].UnboxDouble(), runtime::InvalidCastException);
    EXPECT_EQ(values[7].UnboxString(), runtime::String(u"x"));
    EXPECT_EQ(values[8].UnboxArray()->Length(), 1);
    // Boxing a null string or array gives a null reference.
    EXPECT_TRUE(Object::BoxString(runtime::String()).IsNull());
    EXPECT_TRUE(Object::BoxArray(nullptr).IsNull());
}

TEST(RuntimeObject, CopiesShareTheBoxAndKeepItAliveAfterTheOriginal) {
    runtime::Ref<runtime::ObjectArray> hNested = runtime::NewArray<Object>(2);
    // The weak pointer observes the array without keeping it alive, so expired() tells when the
    // last owner is gone.
    std::weak_ptr<runtime::ObjectArray> watch = hNested;
    Object copy;
    {
        // Moving hNested in leaves the box as the array's only owner; a reference kept in the
        // local would hold the array alive to the end of the test.
        Object original = Object::BoxArray(std::move(hNested));
        copy = original;
        Object moved(std::move(original));
        EXPECT_TRUE(original.IsNull()) << "a moved-from slot is null";
        EXPECT_EQ(moved.UnboxArray(), copy.UnboxArray()) << "one box, one array";
        // Assigning through a reference makes this a self-assignment that is not obvious in the
        // source. It must not release the box before taking it again.
        const Object& self = moved;
        moved = self;
        EXPECT_EQ(moved.UnboxArray()->Length(), 2);
    }
    // Both original and moved have left their scope here, so copy alone keeps the array alive.
    ASSERT_FALSE(watch.expired()) << "the copy still holds the array";
    // Overwriting a slot has to release what it held before, even when the new value is of another
    // type.
    copy = Object::BoxInt32(5);
    EXPECT_TRUE(watch.expired()) << "the last slot let go of the array";
    EXPECT_EQ(copy.UnboxInt32(), 5);
}

TEST(RuntimeException, MessageOfWhateverWasThrown) {
    // The message is asked for inside the catch block, because CurrentExceptionMessage works on
    // the exception being handled at that moment. The last return makes a thrower that does not
    // throw fail by its text.
    auto messageOf = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return runtime::CurrentExceptionMessage().ToUtf8();
        }
        return std::string("nothing thrown");
    };
    EXPECT_EQ(messageOf([] { throw runtime::IOException(runtime::String(u"disk gone")); }), "disk gone");
    // A standard exception gives its what() text, but bad_alloc below is given the runtime's own
    // out-of-memory wording.
    EXPECT_EQ(messageOf([] { throw std::runtime_error("plain"); }), "plain");
    EXPECT_EQ(messageOf([] { throw std::bad_alloc(); }),
              "Insufficient memory to continue the execution of the program.");
    // An int has no message and no common base class, so a fixed sentence is expected.
    EXPECT_EQ(messageOf([] { throw 42; }), "An exception of unknown type was raised.");
    // A runtime exception is also a standard one, with its message as UTF-8.
    const runtime::IOException e(runtime::String(u"K\u00FChler"));
    // The cast goes through the base class, as code that knows only std::exception would; U+00FC
    // becomes the two bytes C3 BC.
    EXPECT_STREQ(static_cast<const std::exception&>(e).what(), "K\xC3\xBChler");
}

}  // namespace
