#pragma once

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/mail/data/mail_entity.h"

#include <QMap>
#include <QList>
#include <QString>

#include <optional>

namespace quorin {

// What a tab's detail pane shows: the label view it was opened from, and the thread with
// its account, provider and the messages the opening row already had.
struct MailDetailTarget {
    QString labelId = QStringLiteral("INBOX");
    std::optional<QString> selectedAccountEmail; // none: all accounts
    std::optional<QString> threadId;
    std::optional<QString> accountEmail;
    std::optional<MailEntityType> type;
    QList<MailEntity> messages;

    // The messages compare by their JSON form.
    bool operator==(const MailDetailTarget &other) const;
};

class MailDetailTargetsController : public state::Notifier<QMap<TabType, MailDetailTarget>> {
public:
    QMap<TabType, MailDetailTarget> build() override { return {{TabType::mail, MailDetailTarget{}}}; }
    void setTarget(TabType tab, MailDetailTarget target);
};
// "mailDetailTargetsProvider"
extern const state::NotifierProvider<MailDetailTargetsController> mailDetailTargetsProvider;

} // namespace quorin
