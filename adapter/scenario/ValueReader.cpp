/*
 * Turns the JSON values of a scenario into times, numbers, tag points and boxed runtime values.
 * Each reader checks the kind and range of the value under its cursor and reports a bad one
 * through Fail; the code after a Fail relies on it not returning. RuntimeValue drives the reading
 * of nested values: OneRuntimeValue handles one value at a time and passes an object that names a
 * type to TypedRuntimeValue, which builds on the simple readers.
 */
#include "adapter/scenario/ValueReader.h"

#include <cmath>
#include <limits>
#include <vector>

#include "runtime/Array.h"
#include "adapter/core/HistorianTime.h"

namespace historian::scenario {

namespace {

// "-123.4500" as a runtime decimal: at most 28 digits, 28 after the point.
bool ParseDecimal(const std::string& text, runtime::Decimal& rValue) {
    // Filled locally, so rValue is untouched when the text is refused.
    runtime::Decimal value;
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) value.negative = text[pos++] == '-';
    // A 96-bit whole number, lowest limb first. 28 digits always fit, since 10^28 is below 2^96,
    // so no carry is left after the top limb.
    std::uint32_t limbs[3] = {0, 0, 0};
    int digits = 0;
    bool point = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        // Leading and trailing zeros count towards the 28 digits. A second point also ends here,
        // as it is not a digit.
        if (c < '0' || c > '9' || ++digits > 28) return false;
        if (point) ++value.scale;
        std::uint64_t carry = static_cast<std::uint64_t>(c - '0');
        for (std::uint32_t& limb : limbs) {
            // Multiplies the number by ten and adds the digit, limb by limb. "-12.50" passes
            // through 1, 12, 125 and 1250 with scale 2, so the trailing zero is kept.
            const std::uint64_t next = std::uint64_t{limb} * 10 + carry;
            limb = static_cast<std::uint32_t>(next);
            carry = next >> 32;
        }
    }
    // Refuses an empty text, a lone sign and a lone point; "5." and ".5" both pass.
    if (digits == 0) return false;
    value.lo = limbs[0];
    value.mid = limbs[1];
    value.hi = limbs[2];
    rValue = value;
    return true;
}

}  // namespace

std::int64_t ValueReader::Time(const JsonCursor& cursor) const {
    std::int64_t milliseconds = 0;
    if (!cursor.Value().is_string() || !historian::ParseIsoMilliseconds(cursor.Value().get_ref<const std::string&>(),
                                                                        milliseconds)) {
        m_rDocument.Fail(cursor, "a time is a text YYYY-MM-DDThh:mm:ss[.fff][Z] in UTC");
    }
    return milliseconds;
}

std::int64_t ValueReader::Duration(const JsonCursor& cursor, std::int64_t maximum) const {
    const Json& value = cursor.Value();
    // A value that is not a number becomes -1, which fails the range test and so gets the same
    // message.
    const double seconds = value.is_number() ? value.get<double>() : -1;
    // The limits apply before rounding: 0.0006 seconds is refused although it would round to 1
    // millisecond. An accepted duration is therefore at least 1 and can serve as a divisor.
    if (!(seconds * 1000 >= 1) || seconds * 1000 > static_cast<double>(maximum)) {
        m_rDocument.Fail(cursor, "a duration is a number of seconds from 0.001 to " +
                                     std::to_string(maximum / 1000));
    }
    return std::llround(seconds * 1000);
}

// The maximum must not be negative, because it is compared as unsigned. A number written 3.0 is
// refused, since the JSON library holds it as floating point.
std::int64_t ValueReader::Count(const JsonCursor& cursor, std::int64_t minimum, std::int64_t maximum) const {
    const Json& value = cursor.Value();
    // A whole number beyond Int64 is held as unsigned; it is above any maximum.
    const bool fits = value.is_number_integer() &&
                      (!value.is_number_unsigned() || value.get<std::uint64_t>() <= std::uint64_t(maximum)) &&
                      value.get<std::int64_t>() >= minimum && value.get<std::int64_t>() <= maximum;
    if (!fits) {
        // The largest Int64 as maximum means no upper limit, so the message leaves it out.
        m_rDocument.Fail(cursor, maximum == std::numeric_limits<std::int64_t>::max()
                                     ? "expected a whole number of at least " + std::to_string(minimum)
                                     : "expected a whole number from " + std::to_string(minimum) + " to " +
                                           std::to_string(maximum));
    }
    return value.get<std::int64_t>();
}

bool ValueReader::Flag(const JsonCursor& cursor) const {
    if (!cursor.Value().is_boolean()) m_rDocument.Fail(cursor, "expected true or false");
    return cursor.Value().get<bool>();
}

// The reference is to the string inside the JSON value, so it must not be kept longer than that
// value.
const std::string& ValueReader::Text(const JsonCursor& cursor) const {
    if (!cursor.Value().is_string()) m_rDocument.Fail(cursor, "expected a text");
    return cursor.Value().get_ref<const std::string&>();
}

double ValueReader::Number(const JsonCursor& cursor) const {
    if (!cursor.Value().is_number()) m_rDocument.Fail(cursor, "expected a number");
    return cursor.Value().get<double>();
}

// The time stays 0 for the caller to set, and for a string tag so does the number.
TypedPoint ValueReader::TagValue(const JsonCursor& cursor, ValueType type) const {
    TypedPoint point;
    const Json& value = cursor.Value();
    if (type == ValueType::String) {
        if (!value.is_string()) m_rDocument.Fail(cursor, "a value of a string tag is a text");
        point.boxed = runtime::Object::BoxString(runtime::String::FromUtf8(value.get_ref<const std::string&>()));
        return point;
    }
    if (type == ValueType::Integer) {
        if (!value.is_number_integer()) m_rDocument.Fail(cursor, "a value of an integer tag is a whole number");
        // Held as a double, so whole numbers beyond 2^53 may lose their last digits:
        // 9007199254740993 becomes 9007199254740992.
        point.number = value.get<double>();
        point.boxed = BoxNumber(point.number, type);
        return point;
    }
    // For a float tag only the box is narrowed to Single; the number keeps double precision, which
    // Series uses to interpolate.
    point.number = Number(cursor);
    point.boxed = BoxNumber(point.number, type);
    return point;
}

// Nested arrays are read with a stack of their own: each open array keeps
// the cursor of its list, and below it the cursor of the element that opened
// it (for all but the outermost).
runtime::Object ValueReader::RuntimeValue(const JsonCursor& cursor) const {
    // An array being filled: its list's cursor and the index of the next element to store. The
    // index moves on only once that element is complete.
    struct OpenArray {
        runtime::Ref<runtime::ObjectArray> hArray;
        const JsonCursor* pList;
        std::size_t next;
    };
    // A deque, because adding and removing at its end leaves the other cursors in place; pValue
    // and the pList pointers would dangle in a growing vector.
    std::deque<JsonCursor> cursors;
    std::vector<OpenArray> open;
    const JsonCursor* pValue = &cursor;
    while (true) {
        const JsonCursor* pList = nullptr;
        runtime::Object value = OneRuntimeValue(*pValue, cursors, &pList);
        if (pList != nullptr) {
            // Tested before the push, so kMaxArrayDepth arrays may be open at once and the next
            // one is refused.
            if (open.size() == kMaxArrayDepth) {
                m_rDocument.Fail(*pValue, "runtime arrays nest at most " + std::to_string(kMaxArrayDepth) + " deep");
            }
            const auto length = static_cast<std::int64_t>(pList->Value().size());
            open.push_back({runtime::NewArray<runtime::Object>(length), pList, 0});
        } else {
            if (open.empty()) return value;
            (*open.back().hArray)[static_cast<std::int64_t>(open.back().next++)] = std::move(value);
            cursors.pop_back();  // that of the element
        }
        // An array whose elements are all read is an element of the one around it.
        while (open.back().next == open.back().pList->Value().size()) {
            // Closes every array that is now full, and an empty one at once. In {"Array": [1,
            // {"Array": []}]} the inner array closes as soon as it opens, fills slot 1 of the
            // outer one, and the loop then closes that too.
            runtime::Object done = runtime::Object::BoxArray(std::move(open.back().hArray));
            open.pop_back();
            cursors.pop_back();  // that of its list
            // The outermost array was opened by the caller's cursor, which is not in the deque, so
            // there is no element cursor to remove.
            if (open.empty()) return done;
            cursors.pop_back();  // that of the element which opened it
            (*open.back().hArray)[static_cast<std::int64_t>(open.back().next++)] = std::move(done);
        }
        // The loop above has closed all full arrays, so next is a valid index into this list.
        const OpenArray& top = open.back();
        pValue = &cursors.emplace_back(*top.pList, top.next, top.pList->Value()[top.next]);
    }
}

// Does not descend into an array: it gives the list's cursor through ppList and a null object as
// placeholder. For other values ppList is left alone, so the caller sets it to null first.
runtime::Object ValueReader::OneRuntimeValue(const JsonCursor& cursor, std::deque<JsonCursor>& rCursors,
                                             const JsonCursor** ppList) const {
    const Json& value = cursor.Value();
    if (value.is_null()) return runtime::Object();
    if (value.is_string()) return runtime::Object::BoxString(runtime::String::FromUtf8(value.get_ref<const std::string&>()));
    // A bare number is a Double even when whole: 7 gives Double 7, and an Int32 has to be written
    // {"Int32": 7}.
    if (value.is_number()) return runtime::Object::BoxDouble(value.get<double>());
    if (!value.is_object() || value.size() != 1) {
        m_rDocument.Fail(cursor, "a runtime value is null, a text, a number or an object of one member that "
                                 "names its type, such as {\"Int32\": 7}");
    }
    const auto member = value.begin();
    if (member.key() != "Array") return TypedRuntimeValue(JsonCursor(cursor, member.key(), member.value()), member.key());
    // Kept in the caller's deque because it is used after this method returns; the cursor for a
    // typed value is needed only during the call above.
    const JsonCursor& list = rCursors.emplace_back(cursor, member.key(), member.value());
    if (!list.Value().is_array()) m_rDocument.Fail(list, "an array is a list of runtime values");
    *ppList = &list;
    return runtime::Object();
}

runtime::Object ValueReader::TypedRuntimeValue(const JsonCursor& cursor, const std::string& type) const {
    const Json& value = cursor.Value();
    if (type == "String") return runtime::Object::BoxString(runtime::String::FromUtf8(Text(cursor)));
    if (type == "Double") return runtime::Object::BoxDouble(Number(cursor));
    if (type == "Single") {
        const double number = Number(cursor);
        // Too large a number is refused here, whereas BoxNumber turns one into infinity for a
        // float tag.
        if (std::fabs(number) > std::numeric_limits<float>::max()) {
            m_rDocument.Fail(cursor, "expected a number that fits Single");
        }
        return runtime::Object::BoxSingle(static_cast<float>(number));
    }
    if (type == "Boolean") return runtime::Object::BoxBoolean(Flag(cursor));
    if (type == "DateTime") return runtime::Object::BoxDateTime(historian::FromUnixMilliseconds(Time(cursor)));
    if (type == "Int32" || type == "Int64") {
        const bool narrow = type == "Int32";
        const auto low = narrow ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int64_t>::min();
        const auto high = narrow ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int64_t>::max();
        // The unsigned test comes first because a number above the Int64 range, such as
        // 9223372036854775808, would turn negative when read as Int64 and pass the upper limit.
        if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(high)) ||
            value.get<std::int64_t>() < low || value.get<std::int64_t>() > high) {
            m_rDocument.Fail(cursor, "expected a whole number that fits " + type);
        }
        return narrow ? runtime::Object::BoxInt32(value.get<std::int32_t>())
                      : runtime::Object::BoxInt64(value.get<std::int64_t>());
    }
    if (type == "Decimal") {
        runtime::Decimal decimal;
        // Taken as text, so that the digits and the scale do not pass through a double.
        if (!value.is_string() || !ParseDecimal(value.get_ref<const std::string&>(), decimal)) {
            m_rDocument.Fail(cursor, "a decimal is a text of at most 28 digits, such as \"-12.50\"");
        }
        return runtime::Object::BoxDecimal(decimal);
    }
    m_rDocument.Fail(cursor, "unknown runtime type '" + type +
                                 "'; the types are String, Single, Double, Int32, Int64, Boolean, DateTime, "
                                 "Decimal and Array");
}

}  // namespace historian::scenario
