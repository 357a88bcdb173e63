// A slot of a runtime object array: a null reference or a boxed value whose
// exact runtime type can be asked.  Boxed values are immutable, so a slot
// holds numbers and date-times by value and texts, decimals, arrays and other
// objects by a counted reference to one shared box; copying a slot copies the
// reference, as in the runtime.  A slot is 16 bytes, the size of a managed
// reference and its type, since reads hold one per value.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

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
    Object(const Object& other) noexcept : m_type(other.m_type), m_value(other.m_value) {
        if (HoldsBox()) AddBoxReference(m_value.box);
    }
    Object(Object&& other) noexcept : m_type(other.m_type), m_value(other.m_value) {
        other.m_type = TypeCode::Null;
    }
    Object& operator=(const Object& other) noexcept {
        Object copy(other);
        Swap(copy);
        return *this;
    }
    Object& operator=(Object&& other) noexcept {
        Object taken(std::move(other));
        Swap(taken);
        return *this;
    }
    ~Object() {
        if (HoldsBox()) DropBoxReference(m_value.box);
    }

    static Object BoxSingle(float value) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return Scalar(TypeCode::Single, &Value::f, value);
#else
        // The float is written as the low half of the whole 8-byte value, in
        // one store: written alone into a zeroed value, it is read back by the
        // slot's move as one 8-byte load that no store can forward, which
        // stalls every cell a read boxes.  The bytes are the same.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return Scalar(TypeCode::Single, &Value::l, static_cast<std::int64_t>(bits));
#endif
    }
    static Object BoxDouble(double value) noexcept { return Scalar(TypeCode::Double, &Value::d, value); }
    static Object BoxInt32(std::int32_t value) noexcept { return Scalar(TypeCode::Int32, &Value::i, value); }
    static Object BoxInt64(std::int64_t value) noexcept { return Scalar(TypeCode::Int64, &Value::l, value); }
    static Object BoxBoolean(bool value) noexcept { return Scalar(TypeCode::Boolean, &Value::b, value); }
    // Only the ticks are kept: a date-time has no cell type and nothing
    // unboxes one, so its kind would never be read.
    static Object BoxDateTime(DateTime value) noexcept { return Scalar(TypeCode::DateTime, &Value::l, value.Ticks()); }
    static Object BoxDecimal(const Decimal& value);
    // A null string gives a null object, as boxing a null reference does.
    static Object BoxString(const String& value);
    static Object BoxArray(Ref<ObjectArray> value);
    static Object BoxOther(Ref<OtherObject> value);

    TypeCode GetTypeCode() const noexcept { return m_type; }
    bool IsNull() const noexcept { return m_type == TypeCode::Null; }

    // Each throws InvalidCastException unless the type is exactly the one named.
    float UnboxSingle() const { return Unbox(TypeCode::Single, &Value::f); }
    double UnboxDouble() const { return Unbox(TypeCode::Double, &Value::d); }
    std::int32_t UnboxInt32() const { return Unbox(TypeCode::Int32, &Value::i); }
    std::int64_t UnboxInt64() const { return Unbox(TypeCode::Int64, &Value::l); }
    const String& UnboxString() const;
    Ref<ObjectArray> UnboxArray() const;

    // The shared, immutable content of a slot that holds a reference; defined
    // in the runtime library alone, which makes and frees every box.
    class Box;

private:
    union Value {
        float f;
        double d;
        std::int32_t i;
        std::int64_t l;  // also the ticks of a DateTime
        bool b;
        Box* box;
    };

    template <class T>
    static Object Scalar(TypeCode type, T Value::*member, T value) noexcept {
        Object o;
        o.m_type = type;
        o.m_value.*member = value;
        return o;
    }
    template <class T>
    T Unbox(TypeCode type, T Value::*member) const {
        if (m_type != type) ThrowCast();
        return m_value.*member;
    }
    static Object Boxed(TypeCode type, Box* pBox) noexcept;
    bool HoldsBox() const noexcept {
        return m_type == TypeCode::String || m_type == TypeCode::Decimal || m_type == TypeCode::Array ||
               m_type == TypeCode::Other;
    }
    void Swap(Object& other) noexcept {
        std::swap(m_type, other.m_type);
        std::swap(m_value, other.m_value);
    }
    static void AddBoxReference(Box* pBox) noexcept;
    static void DropBoxReference(Box* pBox) noexcept;
    [[noreturn]] static void ThrowCast();

    TypeCode m_type = TypeCode::Null;
    Value m_value{};
};

}  // namespace runtime
