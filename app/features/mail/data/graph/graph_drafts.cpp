#include "app/features/mail/data/graph/graph_drafts.h"

#include "app/core/errors.h"
#include "app/features/mail/data/graph/graph_http.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace quorin {

namespace {

// A recipient without a display name goes with a null name, as Graph writes them.
QJsonArray recipientsJson(const QList<MailUserEntity> &users)
{
    QJsonArray list;
    for (const MailUserEntity &user : users) {
        list.append(QJsonObject{{QStringLiteral("emailAddress"),
                                 QJsonObject{{QStringLiteral("address"), user.email},
                                             {QStringLiteral("name"), user.name && !user.name->isEmpty() ? QJsonValue(*user.name) : QJsonValue()}}}});
    }
    return list;
}

QUrl messageUrl(const QUrl &root, const QString &id, const QString &action = {})
{
    QStringList segments{QStringLiteral("me"), QStringLiteral("messages"), id};
    if (!action.isEmpty())
        segments << action;
    return serviceUrl(root, segments);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A request of the data source's HTTP client: a status outside 2xx is a failure.
QCoro::Task<ServiceHttpAnswer> required(QByteArray method, QUrl url, QString token, QByteArray body, bool jsonType, QString what)
{
    auto sending = sendServiceRequest(method, url, token, body, jsonType);
    ServiceHttpAnswer answer = co_await sending;
    if (answer.status == 0)
        throw ServiceRequestError(what + QStringLiteral(" failed: ") + answer.transportError, 0);
    if (!answer.isSuccess())
        throw ServiceRequestError(what + QStringLiteral(" failed: HTTP %1").arg(answer.status), answer.status);
    co_return answer;
}

// A request of the Graph client: true when taken, never a failure.
QCoro::Task<bool> taken(QByteArray method, QUrl url, QString token, QByteArray body = {}, bool jsonType = false)
{
    auto sending = sendServiceRequest(method, url, token, body, jsonType);
    const ServiceHttpAnswer answer = co_await sending;
    co_return answer.isSuccess();
}

MailEntity labelled(const QString &hostEmail, const OutlookMessageEntity &message, const QString &label,
                    std::optional<QString> draftId)
{
    auto copy = std::make_shared<OutlookMessageEntity>(copyOutlookMessageWith(message, QStringList{label}));
    return MailEntity::microsoft(hostEmail, std::move(copy), std::nullopt, std::nullopt, std::move(draftId));
}

QCoro::Task<MailEntity> readBack(QUrl root, QString token, QString id, QString hostEmail, QString label,
                                 std::optional<QString> draftId)
{
    auto reading = required("GET", messageUrl(root, id), token, {}, false, QStringLiteral("Graph message read"));
    const ServiceHttpAnswer answer = co_await reading;
    const OutlookMessageEntity message = outlookMessageFromJson(graphJsonObject(answer, QStringLiteral("Graph message read")));
    co_return labelled(hostEmail, message, label, draftId);
}

QCoro::Task<MailEntity> sentCopy(QUrl root, QString token, QString id, MailEntity mail)
{
    try {
        auto reading = readBack(root, token, id, mail.hostEmail, QStringLiteral("SENT"), std::nullopt);
        MailEntity sent = co_await reading;
        co_return sent;
    } catch (const std::exception &) {
        // Sent already: the mail as composed stands in until the next fetch.
    }
    OutlookMessageEntity message = mail.msMessage ? *mail.msMessage : OutlookMessageEntity();
    message.id = id;
    co_return labelled(mail.hostEmail, message, QStringLiteral("SENT"), std::nullopt);
}

QUrl attachmentsUrl(const QUrl &root, const QString &id, const QString &tail = {})
{
    QStringList segments{QStringLiteral("me"), QStringLiteral("messages"), id, QStringLiteral("attachments")};
    if (!tail.isEmpty())
        segments << tail;
    return serviceUrl(root, segments);
}

// Whether an attachment at Graph stands for the composed one: Graph reports its own size
// (larger than the file), so name, inline state and content id decide.
bool sameFile(const OutlookEventAttachment &stored, const OutlookEventAttachment &composed)
{
    return stored.name == composed.name && stored.isInline.value_or(false) == composed.isInline.value_or(false)
           && stored.contentId.value_or(QString()) == composed.contentId.value_or(QString());
}

// One file to the message: a small one in one request, a large one through an upload
// session in ranged pieces sent to the session's own address, which carries its own
// credential (the token must not go along).
QCoro::Task<> addAttachment(QUrl root, QString token, QString id, OutlookEventAttachment attachment)
{
    const QByteArray bytes = QByteArray::fromBase64(attachment.contentBytes.value_or(QString()).toLatin1());
    if (bytes.size() < kGraphInlineAttachmentLimit) {
        auto adding = required("POST", attachmentsUrl(root, id), token, compact(graphFileAttachmentJson(attachment)), true,
                               QStringLiteral("Graph attachment upload"));
        co_await adding;
        co_return;
    }
    QJsonObject item{{QStringLiteral("attachmentType"), QStringLiteral("file")},
                     {QStringLiteral("name"), attachment.name.value_or(QStringLiteral("attachment"))},
                     {QStringLiteral("size"), qint64(bytes.size())},
                     {QStringLiteral("isInline"), attachment.isInline.value_or(false)}};
    if (attachment.contentId)
        item.insert(QStringLiteral("contentId"), *attachment.contentId);
    if (attachment.contentType)
        item.insert(QStringLiteral("contentType"), *attachment.contentType);
    auto opening = required("POST", attachmentsUrl(root, id, QStringLiteral("createUploadSession")), token,
                            compact(QJsonObject{{QStringLiteral("AttachmentItem"), item}}), true,
                            QStringLiteral("Graph upload session"));
    const ServiceHttpAnswer opened = co_await opening;
    const QUrl uploadUrl(graphJsonObject(opened, QStringLiteral("Graph upload session")).value(QStringLiteral("uploadUrl")).toString());
    if (!uploadUrl.isValid() || uploadUrl.scheme() != root.scheme() || uploadUrl.host().isEmpty())
        throw ServiceRequestError(QStringLiteral("Graph upload session failed: no usable upload address"), opened.status);
    for (qsizetype from = 0; from < bytes.size(); from += kGraphUploadPieceSize) {
        const QByteArray piece = bytes.mid(from, kGraphUploadPieceSize);
        const QByteArray range = "bytes " + QByteArray::number(from) + '-' + QByteArray::number(from + piece.size() - 1) + '/'
                                 + QByteArray::number(bytes.size());
        auto putting = sendUnauthorizedBody("PUT", uploadUrl,
                                            ServiceRequestBody{piece, "application/octet-stream",
                                                               {{"Content-Range", range}}});
        const ServiceHttpAnswer put = co_await putting;
        if (put.status == 0)
            throw ServiceRequestError(QStringLiteral("Graph attachment upload failed: ") + put.transportError, 0);
        if (!put.isSuccess())
            throw ServiceRequestError(QStringLiteral("Graph attachment upload failed: HTTP %1").arg(put.status), put.status);
    }
}

// Brings the message's attachments to the composed ones: files it lacks are added, files
// the composed mail no longer holds are removed. Files without their bytes (already at
// Graph) stay as they are; a mail that names no attachments changes none.
QCoro::Task<> syncAttachments(QUrl root, QString token, QString id, MailEntity mail, bool isNew)
{
    if (!mail.msMessage || !mail.msMessage->attachments)
        co_return;
    const QList<OutlookEventAttachment> composed = *mail.msMessage->attachments;
    QList<OutlookEventAttachment> stored;
    if (!isNew) {
        auto listing = required("GET", attachmentsUrl(root, id), token, {}, false, QStringLiteral("Graph attachment listing"));
        const ServiceHttpAnswer listed = co_await listing;
        for (const QJsonValue &value :
             graphJsonObject(listed, QStringLiteral("Graph attachment listing")).value(QStringLiteral("value")).toArray())
            stored << outlookAttachmentFromJson(value.toObject());
    }
    for (const OutlookEventAttachment &old : stored) {
        const bool kept = std::any_of(composed.cbegin(), composed.cend(),
                                      [&old](const OutlookEventAttachment &file) { return sameFile(old, file); });
        if (!kept && old.id) {
            auto removing = required("DELETE", attachmentsUrl(root, id, *old.id), token, {}, false,
                                     QStringLiteral("Graph attachment removal"));
            co_await removing;
        }
    }
    for (const OutlookEventAttachment &file : composed) {
        if (!file.contentBytes)
            continue;
        const bool there = std::any_of(stored.cbegin(), stored.cend(),
                                       [&file](const OutlookEventAttachment &old) { return sameFile(old, file); });
        if (there)
            continue;
        auto adding = addAttachment(root, token, id, file);
        co_await adding;
    }
}

// A new message at Graph for the mail: a reply is made on the mail it answers, so it
// joins that conversation and carries its headers; anything else starts a message of its
// own. None when Graph did not take it.
QCoro::Task<std::optional<QString>> createMessage(QUrl root, QString token, MailEntity mail, QByteArray body, QString what)
{
    if (mail.replyTo) {
        auto replying = sendServiceRequest("POST", messageUrl(root, mail.replyTo->providerMessageId, QStringLiteral("createReply")),
                                           token, QByteArrayLiteral("{}"), true);
        const ServiceHttpAnswer replied = co_await replying;
        // The answered mail is gone: the reply goes out as a message of its own.
        if (replied.status != 404) {
            if (replied.status == 0)
                throw ServiceRequestError(what + QStringLiteral(" failed: ") + replied.transportError, 0);
            if (!replied.isSuccess())
                throw ServiceRequestError(what + QStringLiteral(" failed: HTTP %1").arg(replied.status), replied.status);
            const QJsonValue id = graphJsonObject(replied, what).value(QStringLiteral("id"));
            if (!id.isString() || id.toString().isEmpty())
                co_return std::nullopt;
            // The reply draft holds Graph's own recipients, subject and quote: the composed
            // ones replace them.
            auto updating = required("PATCH", messageUrl(root, id.toString()), token, body, true, what);
            co_await updating;
            co_return id.toString();
        }
    }
    auto creating = required("POST", serviceUrl(root, {QStringLiteral("me"), QStringLiteral("messages")}), token, body, true, what);
    const ServiceHttpAnswer created = co_await creating;
    if (created.status != 201)
        co_return std::nullopt;
    const QJsonValue id = graphJsonObject(created, what).value(QStringLiteral("id"));
    if (!id.isString() || id.toString().isEmpty())
        co_return std::nullopt;
    co_return id.toString();
}

} // namespace

QJsonObject graphFileAttachmentJson(const OutlookEventAttachment &attachment)
{
    QJsonObject json{{QStringLiteral("@odata.type"), QStringLiteral("#microsoft.graph.fileAttachment")}};
    const QJsonObject fields = outlookAttachmentToJson(attachment);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // Graph names the attachment itself; a composed file's id is its place in the MIME text.
        if (!it.value().isNull() && it.key() != QLatin1String("id") && it.key() != QLatin1String("size"))
            json.insert(it.key(), it.value());
    }
    return json;
}

QJsonObject graphMessageJson(const MailEntity &mail, bool forSending)
{
    QJsonObject json;
    const std::optional<QString> subject = mail.subject();
    if (subject || forSending)
        json.insert(QStringLiteral("subject"), subject.value_or(QString()));
    const std::optional<QString> html = mail.bodyHtml();
    if (html || forSending)
        json.insert(QStringLiteral("body"), QJsonObject{{QStringLiteral("contentType"), QStringLiteral("html")},
                                                        {QStringLiteral("content"), html ? QJsonValue(*html) : QJsonValue()}});
    if (const std::optional<MailUserEntity> sender = mail.sender(); sender && !sender->email.isEmpty())
        json.insert(QStringLiteral("from"), recipientsJson({*sender}).first());
    const std::pair<const char *, QList<MailUserEntity>> lists[] = {
        {"toRecipients", mail.toRecipients()}, {"ccRecipients", mail.ccRecipients()}, {"bccRecipients", mail.bccRecipients()}};
    for (const auto &[key, users] : lists) {
        if (!users.isEmpty())
            json.insert(QLatin1String(key), recipientsJson(users));
    }
    return json;
}

QCoro::Task<std::optional<MailEntity>> graphSaveDraft(QUrl graphRoot, QString token, MailEntity mail)
{
    const QByteArray body = compact(graphMessageJson(mail, false));
    if (!mail.draftId) {
        auto creating = createMessage(graphRoot, token, mail, body, QStringLiteral("Graph draft creation"));
        const std::optional<QString> id = co_await creating;
        if (!id)
            co_return std::nullopt;
        auto attaching = syncAttachments(graphRoot, token, *id, mail, true);
        co_await attaching;
        auto reading = readBack(graphRoot, token, *id, mail.hostEmail, QStringLiteral("DRAFT"), *id);
        MailEntity saved = co_await reading;
        co_return std::optional<MailEntity>(std::move(saved));
    }
    const QString draftId = *mail.draftId;
    auto updating = required("PATCH", messageUrl(graphRoot, draftId), token, body, true, QStringLiteral("Graph draft update"));
    const ServiceHttpAnswer updated = co_await updating;
    if (updated.status != 200)
        co_return std::nullopt;
    auto attaching = syncAttachments(graphRoot, token, draftId, mail, false);
    co_await attaching;
    auto reading = readBack(graphRoot, token, draftId, mail.hostEmail, QStringLiteral("DRAFT"), draftId);
    MailEntity saved = co_await reading;
    co_return std::optional<MailEntity>(std::move(saved));
}

QCoro::Task<std::optional<MailEntity>> graphSendMail(QUrl graphRoot, QString token, MailEntity mail)
{
    const QByteArray body = compact(graphMessageJson(mail, true));
    QString id;
    // A mail with a draft id is that draft going out: it is updated and sent, so no draft
    // of it stays in Drafts.
    if (mail.draftId) {
        id = *mail.draftId;
        auto updating = taken("PATCH", messageUrl(graphRoot, id), token, body, true);
        const bool updated = co_await updating;
        if (!updated)
            co_return std::nullopt;
        auto attaching = syncAttachments(graphRoot, token, id, mail, false);
        co_await attaching;
    } else {
        auto creating = createMessage(graphRoot, token, mail, body, QStringLiteral("Graph message creation"));
        const std::optional<QString> created = co_await creating;
        if (!created)
            co_return std::nullopt;
        id = *created;
        auto attaching = syncAttachments(graphRoot, token, id, mail, true);
        co_await attaching;
    }
    auto sending = taken("POST", messageUrl(graphRoot, id, QStringLiteral("send")), token, {}, true);
    const bool sent = co_await sending;
    if (!sent)
        co_return std::nullopt;
    auto copying = sentCopy(graphRoot, token, id, mail);
    MailEntity copy = co_await copying;
    co_return std::optional<MailEntity>(std::move(copy));
}

QCoro::Task<> graphDeleteDraft(QUrl graphRoot, QString token, MailEntity mail)
{
    if (!mail.draftId)
        throw StateError(QStringLiteral("A draft to delete has no draft id"));
    auto deleting = taken("DELETE", messageUrl(graphRoot, *mail.draftId), token);
    const bool deleted = co_await deleting;
    Q_UNUSED(deleted); // whatever Graph answers, the draft is gone from this device's view
}

} // namespace quorin
