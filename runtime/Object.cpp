/*
 * Implements the slots that refer to a shared box: making boxes, counting their references and
 * reading them back. The slot's type code is the only record of what a box contains, so the boxing
 * functions set both together and the unboxing functions check the code before casting.
 */
#include "runtime/Object.h"

#include <atomic>
#include <utility>

#include "runtime/Array.h"
#include "runtime/Exception.h"

namespace runtime {

static_assert(sizeof(Object) == 16, "a slot is a type and one reference or value");

OtherObject::~OtherObject() = default;

// A reference count shared by all slots that hold the box, and the value.
class Object::Box {
public:
    Box() noexcept = default;
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;
    // Virtual because DropReference deletes through the base, and the boxed value must be
    // destroyed too.
    virtual ~Box() = default;

    // Relaxed order is enough: the caller already holds a reference, so the box cannot be freed
    // meanwhile.
    void AddReference() noexcept { m_references.fetch_add(1, std::memory_order_relaxed); }
    // Frees the box with its last reference.
    void DropReference() noexcept {
        // Acquire-release order makes other threads' earlier use of the box happen before its
        // deletion.
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

private:
    // Starts at one for the slot that Boxed fills, which therefore adds no reference.
    std::atomic<long> m_references{1};
};

namespace {

template <class T>
class ValueBox final : public Object::Box {
public:
    explicit ValueBox(T value) : m_value(std::move(value)) {}
    const T& Value() const noexcept { return m_value; }

private:
    const T m_value;
};

// The cast is unchecked, so T must match the type code.
template <class T>
const T& BoxedValue(Object::Box* pBox) noexcept {
    return static_cast<const ValueBox<T>*>(pBox)->Value();
}

}  // namespace

Object Object::Boxed(TypeCode type, Box* pBox) noexcept {
    Object o;
    o.m_type = type;
    o.m_value.box = pBox;
    return o;
}

void Object::AddBoxReference(Box* pBox) noexcept { pBox->AddReference(); }

void Object::DropBoxReference(Box* pBox) noexcept { pBox->DropReference(); }

Object Object::BoxDecimal(const Decimal& value) { return Boxed(TypeCode::Decimal, new ValueBox<Decimal>(value)); }

Object Object::BoxString(const String& value) {
    // A slot of type String thus never holds a null string.
    if (value.IsNull()) return Object();
    return Boxed(TypeCode::String, new ValueBox<String>(value));
}

Object Object::BoxArray(Ref<ObjectArray> value) {
    if (!value) return Object();
    return Boxed(TypeCode::Array, new ValueBox<Ref<ObjectArray>>(std::move(value)));
}

Object Object::BoxOther(Ref<OtherObject> value) {
    if (!value) return Object();
    return Boxed(TypeCode::Other, new ValueBox<Ref<OtherObject>>(std::move(value)));
}

void Object::ThrowCast() { throw InvalidCastException(); }

// The reference points into the box and lasts only while some slot holds it.
const String& Object::UnboxString() const {
    if (m_type != TypeCode::String) ThrowCast();
    return BoxedValue<String>(m_value.box);
}

// Returns a counted reference, so the array can outlive the slot.
Ref<ObjectArray> Object::UnboxArray() const {
    if (m_type != TypeCode::Array) ThrowCast();
    return BoxedValue<Ref<ObjectArray>>(m_value.box);
}

}  // namespace runtime
