#pragma once

#include <QHashFunctions>

#include <concepts>
#include <type_traits>
#include <utility>

namespace quorin::db {

// A companion's column: either absent (the statement leaves the column alone) or a
// value. For a NULL column T is a std::optional, so a present value may be null.
template<typename T>
class ColumnValue {
public:
    ColumnValue() = default;
    template<typename U>
        requires std::constructible_from<T, U &&> && (!std::same_as<std::remove_cvref_t<U>, ColumnValue>)
    ColumnValue(U &&value) : m_present(true), m_value(std::forward<U>(value)) {}

    static ColumnValue absent() { return {}; }

    bool present() const { return m_present; }
    const T &value() const { return m_value; }

    bool operator==(const ColumnValue &) const = default;

private:
    bool m_present = false;
    T m_value{};
};

} // namespace quorin::db
