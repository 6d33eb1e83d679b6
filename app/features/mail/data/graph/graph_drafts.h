#pragma once

#include "app/features/mail/data/mail_entity.h"

#include <QJsonObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

// Graph takes a file in one request only under 3 MB; a larger one goes through an upload
// session, in pieces of a multiple of 320 KiB.
inline constexpr qsizetype kGraphInlineAttachmentLimit = 3 * 1024 * 1024;
inline constexpr qsizetype kGraphUploadPieceSize = 10 * 320 * 1024;

// Graph's fileAttachment JSON of a composed file, without an id or size (Graph's own).
QJsonObject graphFileAttachmentJson(const OutlookEventAttachment &attachment);

// Graph's message JSON of a composed mail, without its attachments (those go one by one:
// Graph updates no message's attachments in place). For saving, a missing subject or HTML body
// is left out; for sending, the subject is "" and the body's content null instead.
QJsonObject graphMessageJson(const MailEntity &mail, bool forSending);

// Creates the draft (no draft id yet; a reply on the mail it answers) or updates it, brings
// its attachments to the composed ones, and reads it back. Returns the
// stored draft labelled "DRAFT" with its draft id, none when the update was not taken.
// Throws ServiceRequestError when a request fails.
QCoro::Task<std::optional<MailEntity>> graphSaveDraft(QUrl graphRoot, QString token, MailEntity mail);

// Sends the mail: one with a draft id by updating and sending that draft, any other mail by creating (a reply
// on the mail it answers, so it joins that conversation) and sending it. Returns the sent message labelled "SENT"; none when Graph did not take the
// update, the creation or the send, so nothing went out. Once the send is taken the mail
// is out: a failed read-back then returns the mail as composed, labelled "SENT", never
// none, so that no one sends it again. Throws ServiceRequestError when a request fails before
// the send.
QCoro::Task<std::optional<MailEntity>> graphSendMail(QUrl graphRoot, QString token, MailEntity mail);

// Deletes the mail's draft; its outcome is not read. Throws StateError without a draft id.
QCoro::Task<> graphDeleteDraft(QUrl graphRoot, QString token, MailEntity mail);

} // namespace quorin
