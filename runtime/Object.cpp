#include "runtime/Object.h"

#include "runtime/Array.h"
#include "runtime/Exception.h"

namespace runtime {

OtherObject::~OtherObject() = default;

Object Object::BoxSingle(float value) noexcept {
    Object o;
    o.m_type = TypeCode::Single;
    o.m_value.f = value;
    return o;
}

Object Object::BoxDouble(double value) noexcept {
    Object o;
    o.m_type = TypeCode::Double;
    o.m_value.d = value;
    return o;
}

Object Object::BoxInt32(std::int32_t value) noexcept {
    Object o;
    o.m_type = TypeCode::Int32;
    o.m_value.i = value;
    return o;
}

Object Object::BoxInt64(std::int64_t value) noexcept {
    Object o;
    o.m_type = TypeCode::Int64;
    o.m_value.l = value;
    return o;
}

Object Object::BoxBoolean(bool value) noexcept {
    Object o;
    o.m_type = TypeCode::Boolean;
    o.m_value.b = value;
    return o;
}

Object Object::BoxDateTime(DateTime value) noexcept {
    Object o;
    o.m_type = TypeCode::DateTime;
    o.m_dateTime = value;
    return o;
}

Object Object::BoxDecimal(const Decimal& value) {
    Object o;
    o.m_type = TypeCode::Decimal;
    o.m_ref = std::make_shared<const Decimal>(value);
    return o;
}

Object Object::BoxString(const String& value) {
    Object o;
    if (value.IsNull()) return o;
    o.m_type = TypeCode::String;
    o.m_string = value;
    return o;
}

Object Object::BoxArray(Ref<ObjectArray> value) noexcept {
    Object o;
    if (!value) return o;
    o.m_type = TypeCode::Array;
    o.m_ref = std::move(value);
    return o;
}

Object Object::BoxOther(Ref<OtherObject> value) noexcept {
    Object o;
    if (!value) return o;
    o.m_type = TypeCode::Other;
    o.m_ref = std::move(value);
    return o;
}

void Object::ThrowCast() { throw InvalidCastException(); }

float Object::UnboxSingle() const {
    if (m_type != TypeCode::Single) ThrowCast();
    return m_value.f;
}

double Object::UnboxDouble() const {
    if (m_type != TypeCode::Double) ThrowCast();
    return m_value.d;
}

std::int32_t Object::UnboxInt32() const {
    if (m_type != TypeCode::Int32) ThrowCast();
    return m_value.i;
}

std::int64_t Object::UnboxInt64() const {
    if (m_type != TypeCode::Int64) ThrowCast();
    return m_value.l;
}

const String& Object::UnboxString() const {
    if (m_type != TypeCode::String) ThrowCast();
    return m_string;
}

Ref<ObjectArray> Object::UnboxArray() const {
    if (m_type != TypeCode::Array) ThrowCast();
    return std::const_pointer_cast<ObjectArray>(std::static_pointer_cast<const ObjectArray>(m_ref));
}

}  // namespace runtime
