#pragma once

// What a later launch of the program tells the running instance, and which of its
// arguments is a link. Plain C++ with no Qt and no system headers: the Linux host and the
// Windows host speak and read the same message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::host::handover {

// What a later launch asks of the running instance.
enum class Request : std::uint8_t {
    HandOver = 1, // deliver the arguments as an incoming link, then bring the window up
    Show = 2,     // show the window normally and raise it; nothing is handed over
};

struct Message {
    Request request = Request::HandOver;
    std::vector<std::string> arguments; // UTF-8
};

enum class Decoded { Complete, Incomplete, Invalid };

inline constexpr std::size_t kMaxMessageBytes = 1 << 20;
inline constexpr std::uint32_t kMaxArguments = 4096;

// "QRNH", the request, the argument count, then each argument as a length and its bytes
// (big-endian 32-bit numbers).
std::string encode(const Message &message);
// Arguments that are not valid UTF-8 become empty strings; they are not dropped.
Decoded decode(std::string_view bytes, Message *message);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool isValidUtf8(std::string_view text);

// The first argument that is an absolute URL with a scheme, exactly as it was given.
std::optional<std::string> linkFromArguments(const std::vector<std::string> &arguments);
// Whether one argument is such a URL: a scheme, ":" and a rest without spaces, control
// characters or characters a URL never holds unencoded; percent signs followed by two
// hex digits; an authority with a closed IPv6 bracket and a numeric port.
bool isLink(std::string_view argument);

} // namespace quorin::host::handover
