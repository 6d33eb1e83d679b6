#include "app/features/mail/data/graph/graph_drafts.h"

#include "app/core/errors.h"
#include "app/features/mail/data/graph/graph_http.h"

#include <QJsonArray>
#include <QJsonDocument>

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

QJsonObject fileAttachmentJson(const OutlookEventAttachment &attachment)
{
    QJsonObject json{{QStringLiteral("@odata.type"), QStringLiteral("#microsoft.graph.fileAttachment")}};
    const QJsonObject fields = outlookAttachmentToJson(attachment);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!it.value().isNull())
            json.insert(it.key(), it.value());
    }
    return json;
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

} // namespace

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
    if (mail.msMessage && mail.msMessage->attachments && !mail.msMessage->attachments->isEmpty()) {
        QJsonArray attachments;
        for (const OutlookEventAttachment &attachment : *mail.msMessage->attachments)
            attachments.append(fileAttachmentJson(attachment));
        json.insert(QStringLiteral("attachments"), attachments);
    }
    return json;
}

QCoro::Task<std::optional<MailEntity>> graphSaveDraft(QUrl graphRoot, QString token, MailEntity mail)
{
    const QByteArray body = compact(graphMessageJson(mail, false));
    if (!mail.draftId) {
        auto creating = required("POST", serviceUrl(graphRoot, {QStringLiteral("me"), QStringLiteral("messages")}), token,
                                 body, true, QStringLiteral("Graph draft creation"));
        const ServiceHttpAnswer created = co_await creating;
        const OutlookMessageEntity message = outlookMessageFromJson(graphJsonObject(created, QStringLiteral("Graph draft creation")));
        co_return std::optional<MailEntity>(labelled(mail.hostEmail, message, QStringLiteral("DRAFT"), message.id));
    }
    const QString draftId = *mail.draftId;
    auto updating = required("PATCH", messageUrl(graphRoot, draftId), token, body, true, QStringLiteral("Graph draft update"));
    const ServiceHttpAnswer updated = co_await updating;
    if (updated.status != 200)
        co_return std::nullopt;
    auto reading = readBack(graphRoot, token, draftId, mail.hostEmail, QStringLiteral("DRAFT"), draftId);
    MailEntity saved = co_await reading;
    co_return std::optional<MailEntity>(std::move(saved));
}

QCoro::Task<std::optional<MailEntity>> graphSendMail(QUrl graphRoot, QString token, MailEntity mail)
{
    const QByteArray body = compact(graphMessageJson(mail, true));
    QString id;
    if (mail.isDraft()) {
        if (!mail.draftId)
            throw StateError(QStringLiteral("A draft to send has no draft id"));
        id = *mail.draftId;
        auto updating = taken("PATCH", messageUrl(graphRoot, id), token, body, true);
        const bool updated = co_await updating;
        if (!updated)
            co_return std::nullopt;
    } else {
        auto creating = required("POST", serviceUrl(graphRoot, {QStringLiteral("me"), QStringLiteral("messages")}), token,
                                 body, true, QStringLiteral("Graph message creation"));
        const ServiceHttpAnswer created = co_await creating;
        if (created.status != 201)
            co_return std::nullopt;
        const QJsonValue createdId = graphJsonObject(created, QStringLiteral("Graph message creation")).value(QStringLiteral("id"));
        if (!createdId.isString() || createdId.toString().isEmpty())
            co_return std::nullopt;
        id = createdId.toString();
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
