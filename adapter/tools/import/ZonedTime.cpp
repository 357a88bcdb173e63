/*
 * Turns the text of a time into UTC milliseconds in one pass from left to right. A cursor hands
 * out digits and separators, and the shape of date, time and zone is checked before the calendar
 * ranges are. The local time is then counted in milliseconds and the zone's offset taken off. A
 * failure puts a phrase in rReason that continues a sentence about the value, and leaves
 * rUnixMilliseconds as it was.
 */
#include "adapter/tools/import/ZonedTime.h"

#include "runtime/CivilDate.h"

namespace import {

namespace {

// Moves on only when a call matches. After a failed call the position is unchanged, so another
// form can be tried at the same place.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    // Takes exactly count digits: "7:" does not pass as two. rValue is written only on success, so
    // a caller's default survives a failure.
    bool Digits(std::size_t count, int& rValue) {
        if (m_pos + count > m_text.size()) return false;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = m_text[m_pos + i];
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        m_pos += count;
        rValue = value;
        return true;
    }
    bool Take(char c) {
        if (m_pos >= m_text.size() || m_text[m_pos] != c) return false;
        ++m_pos;
        return true;
    }
    bool TakeAny(const char* choices) {
        if (m_pos >= m_text.size()) return false;
        for (const char* p = choices; *p != '\0'; ++p) {
            if (m_text[m_pos] == *p) {
                ++m_pos;
                return true;
            }
        }
        return false;
    }
    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    bool AtEnd() const { return m_pos == m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// The fraction of a second, as milliseconds; false when a digit beyond the
// millisecond is not zero.
bool Fraction(Cursor& rCursor, int& rMillisecond, bool& rExact) {
    int digits = 0;
    int scale = 100;
    rMillisecond = 0;
    rExact = true;
    int digit = 0;
    // ".25" gives 2 * 100 + 5 * 10 = 250. Digits past the third are still read, so that the cursor
    // stands at the zone afterwards: ".2500" is exact, ".2501" is not.
    while (rCursor.Digits(1, digit)) {
        if (digits < 3) {
            rMillisecond += digit * scale;
            scale /= 10;
        } else if (digit != 0) {
            rExact = false;
        }
        ++digits;
    }
    return digits > 0;
}

bool Offset(Cursor& rCursor, int& rMinutes, std::string& rReason) {
    if (rCursor.TakeAny("Zz")) {
        rMinutes = 0;
        return true;
    }
    // Kept before the sign is taken, because TakeAny does not say which character matched.
    const char sign = rCursor.Peek();
    if (!rCursor.TakeAny("+-")) {
        rReason = rCursor.AtEnd() ? "has no time zone: end it with Z for UTC or with its offset, such as +01:00"
                                  : "is not an ISO 8601 time such as 2026-03-29T01:30:00Z";
        return false;
    }
    int hours = 0, minutes = 0;
    if (!rCursor.Digits(2, hours)) {
        rReason = "has an offset that is not +hh:mm";
        return false;
    }
    if (rCursor.Take(':')) {
        if (!rCursor.Digits(2, minutes)) {
            rReason = "has an offset that is not +hh:mm";
            return false;
        }
    } else {
        // The result is ignored on purpose: for "+02" no digits follow and minutes stays 0, while
        // "+0230" sets it to 30.
        rCursor.Digits(2, minutes);
    }
    if (hours > 18 || minutes > 59) {
        rReason = "has an offset beyond 18 hours";
        return false;
    }
    // "-05:30" gives -(5 * 60 + 30) = -330.
    rMinutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
    return true;
}

}  // namespace

bool ParseZonedTime(std::string_view text, std::int64_t& rUnixMilliseconds, std::string& rReason) {
    Cursor cursor(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!cursor.Digits(4, year) || !cursor.Take('-') || !cursor.Digits(2, month) || !cursor.Take('-') ||
        !cursor.Digits(2, day) || !cursor.TakeAny("Tt ") || !cursor.Digits(2, hour) || !cursor.Take(':') ||
        !cursor.Digits(2, minute)) {
        rReason = "is not an ISO 8601 time such as 2026-03-29T01:30:00Z";
        return false;
    }
    if (cursor.Take(':')) {
        if (!cursor.Digits(2, second)) {
            rReason = "is not an ISO 8601 time such as 2026-03-29T01:30:00Z";
            return false;
        }
        if (cursor.TakeAny(".,")) {
            bool exact = true;
            if (!Fraction(cursor, millisecond, exact)) {
                rReason = "has a decimal point without digits after it";
                return false;
            }
            if (!exact) {
                rReason = "is finer than a millisecond, which the historian holds";
                return false;
            }
        }
    }
    int offsetMinutes = 0;
    if (!Offset(cursor, offsetMinutes, rReason)) return false;
    if (!cursor.AtEnd()) {
        rReason = "has text after its time zone";
        return false;
    }
    // The month is tested before DaysInMonth is called, so that function gets only 1 to 12.
    // 2026-02-29 is refused here, and so is a leap second written as 60.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > runtime::DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        rReason = "is not a date and time of the calendar";
        return false;
    }
    // For 1970-01-02T01:00:00+01:00 this is (1 * 24 + 1) * 60 = 1,500 minutes, or 90,000,000 ms.
    // Taking off 60 minutes leaves 86,400,000, which is midnight UTC of that day.
    const std::int64_t local =
        ((runtime::DaysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60'000 + second * 1'000 + millisecond;
    rUnixMilliseconds = local - offsetMinutes * 60'000LL;
    return true;
}

}  // namespace import
