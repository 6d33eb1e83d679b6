#pragma once

#include "app/features/chat/data/format/slack_format_lookups.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quorin::format_test {

// A small workspace: Ann (U1), the design group (S1), #general (C1), a direct message
// (D1) and one custom emoji.
inline SlackFormatLookups workspaceLookups()
{
    SlackFormatLookups lookups;
    lookups.memberName = [](const QString &id) -> std::optional<QString> {
        if (id == QLatin1String("U1"))
            return QStringLiteral("Ann");
        return std::nullopt;
    };
    lookups.groupHandle = [](const QString &id) -> std::optional<QString> {
        if (id == QLatin1String("S1"))
            return QStringLiteral("design");
        return std::nullopt;
    };
    lookups.channel = [](const QString &id) -> std::optional<SlackFormatLookups::Channel> {
        if (id == QLatin1String("C1"))
            return SlackFormatLookups::Channel{id, QStringLiteral("general"), false};
        if (id == QLatin1String("D1"))
            return SlackFormatLookups::Channel{id, QStringLiteral("ann"), true};
        return std::nullopt;
    };
    lookups.customEmoji = [](const QString &name) -> std::optional<SlackFormatLookups::CustomEmoji> {
        if (name == QLatin1String("partyparrot"))
            return SlackFormatLookups::CustomEmoji{name, QStringLiteral("https://emoji.example.com/parrot.gif")};
        if (name == QLatin1String("sneaky"))
            return SlackFormatLookups::CustomEmoji{name, QStringLiteral("javascript:alert(1)")};
        return std::nullopt;
    };
    return lookups;
}

inline QJsonArray jsonArray(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

} // namespace quorin::format_test
