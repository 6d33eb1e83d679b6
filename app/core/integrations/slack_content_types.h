#pragma once

#include <QString>

namespace quorin {

// The request bodies a Slack Web API method takes, as Slack's method reference lists
// them: every method reads form-encoded arguments, and only some also read a JSON body
// (most read methods, such as "conversations.history", take no JSON). The program sends
// each method in the form it takes, and the test peers refuse any other.
bool slackMethodTakesJson(const QString &method);

inline constexpr char kSlackJsonType[] = "application/json";
inline constexpr char kSlackFormType[] = "application/x-www-form-urlencoded";

// The content type of a POST body for `method`: JSON where the method takes it, else the
// form encoding.
inline const char *slackBodyContentType(const QString &method)
{
    return slackMethodTakesJson(method) ? kSlackJsonType : kSlackFormType;
}

} // namespace quorin
