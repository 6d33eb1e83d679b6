#include "app/features/mail/data/mail_enums.h"

namespace quorin {

QString commonLabelId(CommonMailLabels label)
{
    switch (label) {
    case CommonMailLabels::inbox: return QStringLiteral("INBOX");
    case CommonMailLabels::pinned: return QStringLiteral("STARRED");
    case CommonMailLabels::unread: return QStringLiteral("UNREAD");
    case CommonMailLabels::draft: return QStringLiteral("DRAFT");
    case CommonMailLabels::archive: return QStringLiteral("ARCHIVE");
    case CommonMailLabels::sent: return QStringLiteral("SENT");
    case CommonMailLabels::spam: return QStringLiteral("SPAM");
    case CommonMailLabels::trash: return QStringLiteral("TRASH");
    case CommonMailLabels::all: return QStringLiteral("ALL");
    }
    return {};
}

QString mailSendPopupCaption(MailSendPopupType type)
{
    switch (type) {
    case MailSendPopupType::reply: return QStringLiteral("Reply");
    case MailSendPopupType::replyAll: return QStringLiteral("Reply All");
    case MailSendPopupType::forward: return QStringLiteral("Forward");
    }
    return {};
}

} // namespace quorin
