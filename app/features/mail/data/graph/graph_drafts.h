#pragma once

#include "app/features/mail/data/mail_entity.h"

#include <QJsonObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

// Graph's message JSON of a composed mail. For saving, a missing subject or HTML body
// is left out; for sending, the subject is "" and the body's content null instead.
QJsonObject graphMessageJson(const MailEntity &mail, bool forSending);

// Creates the draft (no draft id yet) or updates it and reads it back. Returns the
// stored draft labelled "DRAFT" with its draft id, none when the update was not taken.
// Throws ServiceRequestError when a request fails.
QCoro::Task<std::optional<MailEntity>> graphSaveDraft(QUrl graphRoot, QString token, MailEntity mail);

// Sends the mail: a draft by updating and sending it, any other mail by creating and
// sending it. Returns the sent message labelled "SENT"; none when Graph did not take the
// update, the creation or the send, so nothing went out. Once the send is taken the mail
// is out: a failed read-back then returns the mail as composed, labelled "SENT", never
// none, so that no one sends it again. Throws ServiceRequestError when a request fails before
// the send.
QCoro::Task<std::optional<MailEntity>> graphSendMail(QUrl graphRoot, QString token, MailEntity mail);

// Deletes the mail's draft; its outcome is not read. Throws StateError without a draft id.
QCoro::Task<> graphDeleteDraft(QUrl graphRoot, QString token, MailEntity mail);

} // namespace quorin
