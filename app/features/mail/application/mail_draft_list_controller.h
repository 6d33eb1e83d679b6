#pragma once

#include "app/core/state/async_value.h"
#include "app/core/state/provider.h"
#include "app/features/mail/data/mail_entity.h"

#include <QList>

namespace quorin {

// The drafts being saved right now, newest first: each is listed when its save starts and
// replaced by what the provider stored, or dropped when the save came to nothing.
class MailDraftListController : public state::Notifier<state::AsyncValue<QList<MailEntity>>> {
public:
    state::AsyncValue<QList<MailEntity>> build() override;

    // The mail goes first, before every draft listed now.
    void addDraft(const MailEntity &mail);
    // Drops every listed draft of the same mail key: the draft id, else the thread, else
    // the message.
    void removeDraft(const MailEntity &mail);
    // The listed record `old` (that record itself, not one that only looks like it) takes
    // `saved` in its place; nothing when it is no longer listed.
    void replaceDraft(const MailEntity &old, const MailEntity &saved);
    void clearDrafts();

private:
    QList<MailEntity> drafts() const;
};

// "mailDraftListControllerProvider"
extern const state::NotifierProvider<MailDraftListController> mailDraftListControllerProvider;

// Whether both are the same record: copies of one record share its message object, two
// records made apart never do, however alike their fields.
bool isSameMailRecord(const MailEntity &a, const MailEntity &b);

} // namespace quorin
