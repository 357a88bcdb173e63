// A slot of a runtime object array: a null reference or a boxed value whose
// exact runtime type can be asked.  Boxed values are immutable, so a slot
// holds numbers by value and texts and arrays by shared reference; copying a
// slot copies the reference, as in the runtime.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/DateTime.h"
#include "runtime/Ref.h"
#include "runtime/RuntimeApi.h"
#include "runtime/String.h"

namespace runtime {

template <class T>
class Array;
class Object;
using ObjectArray = Array<Object>;

// The exact runtime type of a boxed value.
enum class TypeCode : std::uint8_t {
    Null,         // no object
    String,       // System.String
    Single,       // System.Single
    Double,       // System.Double
    Int32,        // System.Int32
    Int64,        // System.Int64
    Boolean,      // System.Boolean
    DateTime,     // System.DateTime
    Decimal,      // System.Decimal
    Array,        // System.Object[]
    Other         // any other object
};

// A decimal number: a 96-bit unsigned mantissa, a sign and a power-of-ten
// scale (0 to 28).  Only carried, never computed with.
struct Decimal {
    std::uint32_t lo = 0, mid = 0, hi = 0;
    std::uint8_t scale = 0;
    bool negative = false;
};

// Base of runtime objects of no type the bridge knows.
class RUNTIME_API OtherObject {
public:
    virtual ~OtherObject();
};

class RUNTIME_API Object {
public:
    Object() noexcept = default;
    Object(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)

    static Object BoxSingle(float value) noexcept;
    static Object BoxDouble(double value) noexcept;
    static Object BoxInt32(std::int32_t value) noexcept;
    static Object BoxInt64(std::int64_t value) noexcept;
    static Object BoxBoolean(bool value) noexcept;
    static Object BoxDateTime(DateTime value) noexcept;
    static Object BoxDecimal(const Decimal& value);
    // A null string gives a null object, as boxing a null reference does.
    static Object BoxString(const String& value);
    static Object BoxArray(Ref<ObjectArray> value) noexcept;
    static Object BoxOther(Ref<OtherObject> value) noexcept;

    TypeCode GetTypeCode() const noexcept { return m_type; }
    bool IsNull() const noexcept { return m_type == TypeCode::Null; }

    // Each throws InvalidCastException unless the type is exactly the one named.
    float UnboxSingle() const;
    double UnboxDouble() const;
    std::int32_t UnboxInt32() const;
    std::int64_t UnboxInt64() const;
    const String& UnboxString() const;
    Ref<ObjectArray> UnboxArray() const;

private:
    [[noreturn]] static void ThrowCast();

    TypeCode m_type = TypeCode::Null;
    union {
        float f;
        double d;
        std::int32_t i;
        std::int64_t l;
        bool b;
    } m_value{};
    DateTime m_dateTime;
    // String, Decimal, ObjectArray and Other objects.
    std::shared_ptr<const void> m_ref;
    String m_string;
};

}  // namespace runtime
