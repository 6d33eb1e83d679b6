#include "host/common/hand_over.h"

#include <cstring>

namespace quorin::host::handover {

namespace {

constexpr char kMagic[4] = {'Q', 'R', 'N', 'H'};
constexpr std::size_t kHeaderBytes = 4 + 1 + 4;

void appendUint32(std::string &bytes, std::uint32_t value)
{
    bytes.push_back(char((value >> 24) & 0xff));
    bytes.push_back(char((value >> 16) & 0xff));
    bytes.push_back(char((value >> 8) & 0xff));
    bytes.push_back(char(value & 0xff));
}

std::uint32_t readUint32(const char *at)
{
    const auto *u = reinterpret_cast<const unsigned char *>(at);
    return (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) | (std::uint32_t(u[2]) << 8) | std::uint32_t(u[3]);
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool allDigits(std::string_view text)
{
    for (char c : text) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

// Characters that a URL never holds unencoded.
bool isForbidden(unsigned char c)
{
    if (c < 0x20 || c == 0x7f)
        return true;
    return std::strchr(" \"<>\\^`{|}", c) != nullptr;
}

bool isValidAuthority(std::string_view authority)
{
    const std::size_t at = authority.rfind('@');
    const std::string_view userInfo = at == std::string_view::npos ? std::string_view() : authority.substr(0, at);
    const std::string_view hostPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
    if (userInfo.find_first_of("[]") != std::string_view::npos)
        return false;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos)
            return false;
        const std::string_view after = hostPort.substr(close + 1);
        if (after.empty())
            return true;
        return after.front() == ':' && allDigits(after.substr(1));
    }
    if (hostPort.find_first_of("[]") != std::string_view::npos)
        return false;
    const std::size_t colon = hostPort.rfind(':');
    return colon == std::string_view::npos || allDigits(hostPort.substr(colon + 1));
}

} // namespace

std::string encode(const Message &message)
{
    std::string bytes(kMagic, 4);
    bytes.push_back(char(message.request));
    appendUint32(bytes, std::uint32_t(message.arguments.size()));
    for (const std::string &argument : message.arguments) {
        appendUint32(bytes, std::uint32_t(argument.size()));
        bytes.append(argument);
    }
    return bytes;
}

Decoded decode(std::string_view bytes, Message *message)
{
    if (bytes.size() > kMaxMessageBytes)
        return Decoded::Invalid;
    const std::size_t magicSeen = std::min<std::size_t>(bytes.size(), 4);
    if (std::memcmp(bytes.data(), kMagic, magicSeen) != 0)
        return Decoded::Invalid;
    if (bytes.size() < kHeaderBytes)
        return Decoded::Incomplete;
    const auto request = std::uint8_t(bytes[4]);
    if (request != std::uint8_t(Request::HandOver) && request != std::uint8_t(Request::Show))
        return Decoded::Invalid;
    const std::uint32_t count = readUint32(bytes.data() + 5);
    if (count > kMaxArguments)
        return Decoded::Invalid;
    std::vector<std::string> arguments;
    std::size_t at = kHeaderBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (bytes.size() - at < 4)
            return Decoded::Incomplete;
        const std::uint32_t length = readUint32(bytes.data() + at);
        at += 4;
        if (length > kMaxMessageBytes)
            return Decoded::Invalid;
        if (bytes.size() - at < length)
            return Decoded::Incomplete;
        const std::string_view argument = bytes.substr(at, length);
        arguments.emplace_back(isValidUtf8(argument) ? std::string(argument) : std::string());
        at += length;
    }
    if (at != bytes.size())
        return Decoded::Invalid;
    message->request = Request(request);
    message->arguments = std::move(arguments);
    return Decoded::Complete;
}

bool isValidUtf8(std::string_view text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t value = 0;
        if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
            value = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            value = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        if (n - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
            value = (value << 6) | (s[i + k] & 0x3f);
        }
        const bool overlong = (extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000);
        if (overlong || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
            return false;
        i += extra + 1;
    }
    return true;
}

bool isLink(std::string_view argument)
{
    if (argument.empty() || !isAlpha(argument.front()) || !isValidUtf8(argument))
        return false;
    std::size_t colon = 1;
    while (colon < argument.size() && argument[colon] != ':') {
        const char c = argument[colon];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
        ++colon;
    }
    if (colon == argument.size())
        return false;
    const std::string_view rest = argument.substr(colon + 1);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const auto c = static_cast<unsigned char>(rest[i]);
        if (isForbidden(c))
            return false;
        if (c == '%' && (i + 2 >= rest.size() || !isHex(rest[i + 1]) || !isHex(rest[i + 2])))
            return false;
    }
    if (rest.substr(0, 2) == "//") {
        const std::string_view afterSlashes = rest.substr(2);
        return isValidAuthority(afterSlashes.substr(0, afterSlashes.find_first_of("/?#")));
    }
    return true;
}

std::optional<std::string> linkFromArguments(const std::vector<std::string> &arguments)
{
    for (const std::string &argument : arguments) {
        if (isLink(argument))
            return argument;
    }
    return std::nullopt;
}

} // namespace quorin::host::handover
