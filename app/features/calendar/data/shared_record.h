#pragma once

// An optional record held behind a shared pointer and copied on its first change: it
// reads like std::optional, but copying it copies a pointer. Event lists of many
// thousand events are copied whole at every publication; an Outlook event inline would
// make each copy two kilobytes.

#include <memory>
#include <optional>
#include <utility>

namespace quorin {

template<typename T>
class SharedRecord {
public:
    SharedRecord() = default;
    SharedRecord(std::nullopt_t) {}
    SharedRecord(T value) : m_value(std::make_shared<T>(std::move(value))) {}
    SharedRecord(std::optional<T> value)
        : m_value(value ? std::make_shared<T>(std::move(*value)) : std::shared_ptr<T>())
    {
    }

    SharedRecord &operator=(std::nullopt_t)
    {
        m_value.reset();
        return *this;
    }

    explicit operator bool() const { return bool(m_value); }
    bool has_value() const { return bool(m_value); }
    void reset() { m_value.reset(); }

    const T &operator*() const { return *m_value; }
    const T *operator->() const { return m_value.get(); }
    // A change goes to a copy of its own when the record is shared.
    T &operator*()
    {
        detach();
        return *m_value;
    }
    T *operator->()
    {
        detach();
        return m_value.get();
    }
    const T &value() const
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }

    operator std::optional<T>() const { return m_value ? std::optional<T>(*m_value) : std::nullopt; }

private:
    void detach()
    {
        if (m_value && m_value.use_count() > 1)
            m_value = std::make_shared<T>(std::as_const(*m_value));
    }

    std::shared_ptr<T> m_value;
};

} // namespace quorin
