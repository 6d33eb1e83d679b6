#include "app/features/chat/data/format/system_lines_p.h"

namespace quorin::system_lines {

std::optional<QString> noticeFor(const std::optional<SlackMessageEntitySubtype> &subtype, const QString &name)
{
    if (!subtype)
        return std::nullopt;
    const QString channel = QStringLiteral(" #") + name;
    switch (*subtype) {
    case SlackMessageEntitySubtype::channelJoin:
    case SlackMessageEntitySubtype::groupJoin:
        return QStringLiteral("joined") + channel;
    case SlackMessageEntitySubtype::channelArchive:
    case SlackMessageEntitySubtype::groupArchive:
        return QStringLiteral("archived") + channel
            + QStringLiteral(". The contents will still be browsable and available in search.");
    case SlackMessageEntitySubtype::channelUnarchive:
    case SlackMessageEntitySubtype::groupUnarchive:
        return QStringLiteral("unarchived") + channel;
    case SlackMessageEntitySubtype::channelLeave:
    case SlackMessageEntitySubtype::groupLeave:
        return QStringLiteral("left") + channel;
    default:
        return std::nullopt;
    }
}

} // namespace quorin::system_lines
