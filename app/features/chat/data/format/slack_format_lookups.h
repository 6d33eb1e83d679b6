#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quorin {

// What a formatter needs of the workspace lists it was handed: each lookup takes the
// first entry, in list order, whose id (for custom emoji: name) equals the text.
struct SlackFormatLookups {
    struct Channel {
        QString id;
        std::optional<QString> name;
        bool isDirect = false; // a direct or group direct message
    };
    struct CustomEmoji {
        QString name;
        std::optional<QString> url;
    };

    // The member's display name.
    std::function<std::optional<QString>(const QString &id)> memberName;
    // The user group's handle (absent handle: an empty text).
    std::function<std::optional<QString>(const QString &id)> groupHandle;
    std::function<std::optional<Channel>(const QString &id)> channel;
    std::function<std::optional<CustomEmoji>(const QString &name)> customEmoji;
};

} // namespace quorin
