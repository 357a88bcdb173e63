/*
 * Computes a scenario tag's value at a time and its discrete values over a range. The static
 * factories fill just the fields their rule uses, and ValueAt and Between choose their path by
 * that rule. Between copies table entries directly but calls ValueAt step by step for the formula
 * rules. Stored points are handed out as already boxed, while computed numbers go through
 * BoxNumber to get the tag's type. The factories check nothing: the period and the step must be
 * positive.
 */
#include "adapter/scenario/Series.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "runtime/Exception.h"

namespace historian::scenario {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Converting a double beyond float's range is undefined in C++, so such values become infinity
// first: 1e39 gives +infinity. NaN fails both tests and is cast as it is.
float ToSingle(double value) noexcept {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax) return std::numeric_limits<float>::infinity();
    if (value < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// The first point after t, in a table in ascending time.
std::vector<TypedPoint>::const_iterator After(const std::vector<TypedPoint>& points, std::int64_t t) {
    return std::upper_bound(points.begin(), points.end(), t,
                            [](std::int64_t time, const TypedPoint& point) { return time < point.time; });
}

}  // namespace

runtime::Object BoxNumber(double number, ValueType type) noexcept {
    switch (type) {
    case ValueType::Float: return runtime::Object::BoxSingle(ToSingle(number));
    // Halves round away from zero: a ramp of an integer tag that reaches 2.5 gives 3, and -2.5
    // gives -3.
    case ValueType::Integer: return runtime::Object::BoxDouble(std::round(number));
    case ValueType::Double:
    case ValueType::String: break;
    }
    return runtime::Object::BoxDouble(number);
}

Series Series::Constant(ValueType type, TypedPoint value, std::int64_t every) {
    Series series;
    series.m_rule = Rule::Constant;
    series.m_type = type;
    series.m_points.push_back(std::move(value));
    series.m_every = every;
    return series;
}

Series Series::Ramp(ValueType type, TypedPoint from, TypedPoint to, std::int64_t every) {
    Series series;
    series.m_rule = Rule::Ramp;
    series.m_type = type;
    series.m_points = {std::move(from), std::move(to)};
    series.m_every = every;
    return series;
}

Series Series::Sine(ValueType type, double mean, double amplitude, std::int64_t period, std::int64_t zero,
                    std::int64_t every) {
    Series series;
    series.m_rule = Rule::Sine;
    series.m_type = type;
    series.m_mean = mean;
    series.m_amplitude = amplitude;
    series.m_period = period;
    series.m_zero = zero;
    series.m_every = every;
    return series;
}

Series Series::Table(Rule rule, ValueType type, bool step, std::vector<TypedPoint> points) {
    Series series;
    series.m_rule = rule;
    series.m_type = type;
    // ValueAt reads this flag for both table rules, so it has to stay false for Steps.
    series.m_interpolate =
        rule == Rule::Samples && !step && (type == ValueType::Float || type == ValueType::Double);
    series.m_points = std::move(points);
    return series;
}

runtime::Object Series::Box(double number) const { return BoxNumber(number, m_type); }

runtime::Object Series::ValueAt(std::int64_t t) const {
    switch (m_rule) {
    case Rule::None: return runtime::Object();
    case Rule::Constant: return m_points.front().boxed;
    case Rule::Ramp: {
        const TypedPoint& a = m_points[0];
        const TypedPoint& b = m_points[1];
        // Beyond the ends the given boxes are returned unchanged. These two tests also keep the
        // division below from seeing equal times.
        if (t <= a.time) return a.boxed;
        if (t >= b.time) return b.boxed;
        // From (0, 10) to (1000, 20), t = 250 gives a share of 0.25 and the value 12.5.
        const double share = static_cast<double>(t - a.time) / static_cast<double>(b.time - a.time);
        return Box(a.number + (b.number - a.number) * share);
    }
    case Rule::Sine: {
        // The phase is taken modulo the period in integers first, so that far
        // times keep their precision.
        const std::int64_t offset = ((t - m_zero) % m_period + m_period) % m_period;
        // The offset lies from 0 to period - 1 even before zero, where % alone would give a
        // negative result: with a period of 1000, t - zero = -250 gives 750, three quarters
        // through the wave, so mean - amplitude.
        return Box(m_mean + m_amplitude * std::sin(2 * kPi * static_cast<double>(offset) /
                                                   static_cast<double>(m_period)));
    }
    case Rule::Steps:
    case Rule::Samples: {
        const auto next = After(m_points, t);
        if (next == m_points.begin()) return runtime::Object();
        const TypedPoint& before = *(next - 1);
        // Past this line next is a real entry later than before, so the division is by a positive
        // time. An exact hit returns the stored box.
        if (!m_interpolate || next == m_points.end() || before.time == t) return before.boxed;
        const double share = static_cast<double>(t - before.time) / static_cast<double>(next->time - before.time);
        return Box(before.number + (next->number - before.number) * share);
    }
    }
    return runtime::Object();
}

std::vector<runtime::Object> Series::Between(std::int64_t from, std::int64_t to) const {
    std::vector<runtime::Object> values;
    if (to < from || m_rule == Rule::None) return values;
    if (m_rule == Rule::Steps || m_rule == Rule::Samples) {
        // An entry exactly at from is included, but a value merely held from earlier is not:
        // entries at 10, 20 and 30 over 15 to 30 give those of 20 and 30.
        const auto first = std::lower_bound(m_points.begin(), m_points.end(), from,
                                            [](const TypedPoint& point, std::int64_t time) { return point.time < time; });
        for (auto it = first; it != m_points.end() && it->time <= to; ++it) values.push_back(it->boxed);
        return values;
    }
    // Both ends count: 0 to 250 in steps of 100 gives 3 values, at 0, 100 and 200. The end itself
    // is included only when it falls on a step.
    const std::int64_t count = (to - from) / m_every + 1;
    // Checked before memory is reserved. Tables have returned above, so the limit does not apply
    // to them.
    if (count > kMaxDiscrete) {
        throw runtime::ArgumentException(runtime::String::FromUtf8(
            "The batch would give " + std::to_string(count) + " discrete values of one tag; the scenario allows " +
            std::to_string(kMaxDiscrete) + "."));
    }
    values.reserve(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) values.push_back(ValueAt(from + k * m_every));
    return values;
}

}  // namespace historian::scenario
