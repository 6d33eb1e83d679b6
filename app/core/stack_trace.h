#pragma once

#include <QString>

#include <memory>

namespace quorin {

// A captured call stack. Stack traces compare by identity: copies of one StackTrace
// share the captured frames, two captures never compare equal.
class StackTrace {
public:
    // The stack of the caller.
    static StackTrace current();
    // A trace with no frames, for values made without a capture.
    static StackTrace empty();

    QString toString() const;

    bool operator==(const StackTrace &other) const { return m_frames == other.m_frames; }
    size_t identityHash() const noexcept { return std::hash<const void *>{}(m_frames.get()); }

private:
    struct Frames;
    explicit StackTrace(std::shared_ptr<const Frames> frames) : m_frames(std::move(frames)) {}

    std::shared_ptr<const Frames> m_frames;
};

} // namespace quorin
