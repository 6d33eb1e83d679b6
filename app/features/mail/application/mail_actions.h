#pragma once

// What the mail screens call to report spam, move to the trash, archive and star the
// mails the user chose (and the way back). Each change shows at once in the label
// counts, the open thread of every tab and the inbox list, then goes through the mail
// list to the providers; a failure puts every change back. Spam, trash and archive offer
// "Undo", which runs the way back on the same mails.

#include "app/core/tab_type.h"
#include "app/features/mail/data/mail_entity.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>

namespace quorin {

namespace state {
class ProviderContainer;
}

class MailInboxSink;
class MailLabelListController;
class MailListController;
class MailThreadListController;
class NoticeController;

// The tabs whose open thread follows a mail action or a sent mail, in this order.
inline constexpr std::array<TabType, 4> kMailActionTabs{TabType::mail, TabType::home, TabType::inbox, TabType::global};

// The texts of the snacks that confirm an action.
QString trashedMailsText(qsizetype count); // "Mail moved to trash", "3 mails moved to trash"
inline constexpr char kMailSpamText[] = "Mail marked as spam";
inline constexpr char kMailArchivedText[] = "Mail archived";
inline constexpr char kMailDeleteFailedText[] = "The mail could not be deleted";

// The actions over the controllers one container holds when the actions are made; a
// controller not made yet (a tab never opened) is left out, never made. A copy holds
// them weakly, so an "Undo" that outlives the container does nothing.
class MailActions {
public:
    explicit MailActions(state::ProviderContainer &container);

    QCoro::Task<> reportSpamMails(QList<MailEntity> mails);
    QCoro::Task<> unspamMails(QList<MailEntity> mails);
    QCoro::Task<> trashMails(QList<MailEntity> mails);
    QCoro::Task<> untrashMails(QList<MailEntity> mails);
    QCoro::Task<> archiveMails(QList<MailEntity> mails);
    QCoro::Task<> unarchiveMails(QList<MailEntity> mails);
    QCoro::Task<> pinMails(QList<MailEntity> mails);
    // Read, unread and unpin show no snack.
    QCoro::Task<> markMailsRead(QList<MailEntity> mails);
    QCoro::Task<> markMailsUnread(QList<MailEntity> mails);
    QCoro::Task<> unpinMails(QList<MailEntity> mails);
    // The mails leave the counts, the open threads and the list at once; when a provider
    // keeps them they come back and the failure is reported.
    QCoro::Task<> deleteMailsForever(QList<MailEntity> mails);

    struct Plan;

private:
    QCoro::Task<> run(const Plan &plan, QList<MailEntity> mails);
    void notify(const QString &text, std::function<void()> undo) const;

    std::weak_ptr<MailListController> m_mailList;
    std::weak_ptr<MailLabelListController> m_labels;
    std::weak_ptr<MailInboxSink> m_inbox;
    QList<std::weak_ptr<MailThreadListController>> m_threads;
    std::weak_ptr<NoticeController> m_notices;
};

} // namespace quorin
