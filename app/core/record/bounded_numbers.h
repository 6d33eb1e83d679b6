#pragma once

// Numbers from outside (JSON numbers, header values) into integers without undefined
// behaviour: a double converts to an integer only when it lies within the integer's range,
// and products of outside values saturate instead of overflowing. Every reader of an
// outside number goes through these.

#include <QJsonValue>

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace quorin::record {

// The integer `value` stands for, when it is a whole number within T's range; none for a
// fraction, NaN, an infinity or a number beyond T.
template<std::integral T>
std::optional<T> wholeNumberAs(double value)
{
    if (!std::isfinite(value) || value != std::trunc(value))
        return std::nullopt;
    // 2^digits is exact in a double; T's maximum may not be.
    const double above = std::ldexp(1.0, std::numeric_limits<T>::digits);
    const double lowest = std::numeric_limits<T>::is_signed ? -above : 0.0;
    if (value < lowest || value >= above)
        return std::nullopt;
    return static_cast<T>(value);
}

// A JSON value that is a whole number within T's range; none for anything else.
template<std::integral T>
std::optional<T> wholeNumberAs(const QJsonValue &value)
{
    return value.isDouble() ? wholeNumberAs<T>(value.toDouble()) : std::nullopt;
}

// `value` within [low, high] (NaN gives `low`), as T.
template<std::integral T>
T clampedNumberAs(double value, T low, T high)
{
    if (std::isnan(value) || value <= double(low))
        return low;
    if (value >= double(high))
        return high;
    return static_cast<T>(value);
}

// a × b, held at T's limits instead of overflowing.
template<std::integral T>
T saturatingProduct(T a, T b)
{
    T product;
    if (!__builtin_mul_overflow(a, b, &product))
        return product;
    return (a < 0) != (b < 0) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

} // namespace quorin::record
