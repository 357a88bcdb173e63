// How a scenario tag's history is made: a rule that gives the tag's value at
// any time, and the discrete values of a time range.
//
//   constant   the same value at every time
//   ramp       a straight line through two points, held beyond them
//   sine       mean + amplitude * sin(2 pi (t - zero) / period)
//   steps      a table of (time, value): each value holds until the next
//   samples    explicit (time, value) samples: held by step tags, string and
//              integer tags, interpolated linearly otherwise; the last value
//              holds after the last sample
//
// Before the first entry of a table or of the samples there is no value.  The
// discrete values of a range are the entries of a table or of the samples in
// it, and for the other rules the values at every `every` milliseconds from
// the range's begin.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/Object.h"

namespace historian::scenario {

enum class ValueType { Float, Double, String, Integer };

// A value of the scenario as the tag's type boxes it, as the historian does:
// float as Single, double and integer as Double, string as String.
struct TypedPoint {
    std::int64_t time = 0;  // Unix milliseconds
    double number = 0;      // numeric tags
    runtime::Object boxed;  // the value as handed out
};

class Series {
public:
    enum class Rule { None, Constant, Ramp, Sine, Steps, Samples };

    Series() = default;
    static Series Constant(ValueType type, TypedPoint value, std::int64_t every);
    static Series Ramp(ValueType type, TypedPoint from, TypedPoint to, std::int64_t every);
    static Series Sine(ValueType type, double mean, double amplitude, std::int64_t period, std::int64_t zero,
                       std::int64_t every);
    // `points` in strictly ascending time.
    static Series Table(Rule rule, ValueType type, bool step, std::vector<TypedPoint> points);

    // The value at Unix millisecond t; a null object where there is none.
    runtime::Object ValueAt(std::int64_t t) const;
    // The discrete values from `from` to `to`, both included, in time order.
    // Throws ArgumentException when a rule would give more than kMaxDiscrete.
    std::vector<runtime::Object> Between(std::int64_t from, std::int64_t to) const;

    static constexpr std::int64_t kMaxDiscrete = 1'000'000;

private:
    runtime::Object Box(double number) const;

    Rule m_rule = Rule::None;
    ValueType m_type = ValueType::Double;
    bool m_interpolate = false;
    std::vector<TypedPoint> m_points;  // constant: one; ramp: two; tables: all
    double m_mean = 0, m_amplitude = 0;
    std::int64_t m_period = 1, m_zero = 0;
    std::int64_t m_every = 60'000;
};

// The box of a number for a tag of the type (Single or Double; an integer
// tag's whole number as Double).
runtime::Object BoxNumber(double number, ValueType type) noexcept;

}  // namespace historian::scenario
