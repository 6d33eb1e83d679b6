#include "app/features/mail/application/mail_detail_targets.h"

namespace quorin {

bool MailDetailTarget::operator==(const MailDetailTarget &other) const
{
    if (labelId != other.labelId || selectedAccountEmail != other.selectedAccountEmail || threadId != other.threadId
        || accountEmail != other.accountEmail || type != other.type || messages.size() != other.messages.size())
        return false;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (!messages.at(i).hasSameJsonAs(other.messages.at(i)))
            return false;
    }
    return true;
}

void MailDetailTargetsController::setTarget(TabType tab, MailDetailTarget target)
{
    QMap<TabType, MailDetailTarget> targets = state();
    targets.insert(tab, std::move(target));
    setState(std::move(targets));
}

const state::NotifierProvider<MailDetailTargetsController> mailDetailTargetsProvider{QStringLiteral("mailDetailTargetsProvider")};

} // namespace quorin
