#pragma once

#include "app/core/state/async_value.h"
#include "app/core/state/provider.h"
#include "app/features/mail/data/demo_mail_data.h"

#include <QSet>

#include <memory>

namespace quorin {

// The demo mail of a signed-out session: read from the assets once per container, then
// changed by the user's actions for as long as the container lives. Every mail controller
// reads it while nobody is signed in; nothing reads the assets again.
class DemoMailStore : public state::Notifier<state::AsyncValue<std::shared_ptr<const DemoMailbox>>> {
public:
    state::AsyncValue<std::shared_ptr<const DemoMailbox>> build() override;

    // The loaded mailbox, none while it loads or after it failed.
    std::shared_ptr<const DemoMailbox> mailbox() const;
    // Reads the assets again after a failed read.
    void reload();

    void relabel(const QSet<QString> &messageIds, const QStringList &added, const QStringList &removed);
    void remove(const QSet<QString> &messageIds);
    // A mail sent from the demo workspace joins its thread (or starts one) under "SENT".
    void addSent(const MailEntity &sent);
    // A draft written in the demo workspace is kept under "DRAFT" for the session; the
    // stored draft (with its id), none for a mail the demo cannot hold.
    std::optional<MailEntity> saveDraft(const MailEntity &draft);

private:
    void startLoading();
};

// "demoMailStoreProvider"
extern const state::NotifierProvider<DemoMailStore> demoMailStoreProvider;

// The message ids of the mails.
QSet<QString> messageIdsOf(const QList<MailEntity> &mails);

} // namespace quorin
