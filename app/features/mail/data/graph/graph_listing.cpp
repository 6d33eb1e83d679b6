#include "app/features/mail/data/graph/graph_listing.h"

#include "app/features/mail/data/graph/graph_batch.h"
#include "app/features/mail/data/graph/graph_http.h"

#include <QJsonArray>

#include <algorithm>
#include <climits>

namespace quorin {

namespace {

const QStringList &wellKnownFolders()
{
    static const QStringList names = {
        QStringLiteral("inbox"),         QStringLiteral("archive"),
        QStringLiteral("deleteditems"),  QStringLiteral("drafts"),
        QStringLiteral("sentitems"),     QStringLiteral("junkemail"),
        QStringLiteral("clutter"),       QStringLiteral("conflicts"),
        QStringLiteral("conversationhistory"), QStringLiteral("localfailures"),
        QStringLiteral("msgfolderroot"), QStringLiteral("outbox"),
        QStringLiteral("recoverableitemsdeletions"), QStringLiteral("scheduled"),
        QStringLiteral("searchfolders"), QStringLiteral("serverfailures"),
        QStringLiteral("syncissues"),
    };
    return names;
}

QString utcText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

MailLabelEntity folderLabel(const OutlookMailFolderEntity &folder)
{
    MailLabelEntity label;
    label.msLabel = folder;
    return label;
}

} // namespace

QString outlookWellKnownFolderName(CommonMailLabels label)
{
    switch (label) {
    case CommonMailLabels::inbox: return QStringLiteral("inbox");
    case CommonMailLabels::draft: return QStringLiteral("drafts");
    case CommonMailLabels::archive: return QStringLiteral("archive");
    case CommonMailLabels::sent: return QStringLiteral("sentitems");
    case CommonMailLabels::spam: return QStringLiteral("junkemail");
    case CommonMailLabels::trash: return QStringLiteral("deleteditems");
    case CommonMailLabels::pinned:
    case CommonMailLabels::unread:
    case CommonMailLabels::all:
        break;
    }
    return commonLabelId(label);
}

QString graphMessageLabelId(const OutlookMessageEntity &message, const QList<MailLabelEntity> &accountLabels)
{
    if (!message.parentFolderId)
        return QStringLiteral("INBOX");
    const QString &folder = *message.parentFolderId;
    if (accountLabels.isEmpty()) {
        for (CommonMailLabels label : {CommonMailLabels::inbox, CommonMailLabels::pinned, CommonMailLabels::unread,
                                       CommonMailLabels::draft, CommonMailLabels::archive, CommonMailLabels::sent,
                                       CommonMailLabels::spam, CommonMailLabels::trash, CommonMailLabels::all}) {
            if (outlookWellKnownFolderName(label) == folder)
                return commonLabelId(label);
        }
        return folder;
    }
    for (const MailLabelEntity &label : accountLabels) {
        if (label.labelId() == folder)
            return label.outlookFolderLabelId().value_or(folder);
    }
    return folder;
}

QString graphSearchText(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString graphReceivedFilter(const std::optional<QDateTime> &after, const std::optional<QDateTime> &before)
{
    QStringList clauses;
    if (after)
        clauses << QStringLiteral("ReceivedDateTime ge ") + utcText(*after);
    if (before)
        clauses << QStringLiteral("ReceivedDateTime lt ") + utcText(*before);
    return clauses.join(QStringLiteral(" and "));
}

GraphMessagePage graphMessagePageFromJson(const QJsonObject &json, bool searched)
{
    GraphMessagePage page;
    for (const QJsonValue &value : json.value(QStringLiteral("value")).toArray())
        page.messages << outlookMessageFromJson(value.toObject());
    const QJsonValue link = json.value(QStringLiteral("@odata.nextLink"));
    if (link.isString() && !link.toString().isEmpty())
        page.nextLink = link.toString();
    if (searched) {
        // Newest first, a missing time last, the id breaking ties.
        std::stable_sort(page.messages.begin(), page.messages.end(),
                         [](const OutlookMessageEntity &a, const OutlookMessageEntity &b) {
                             const qint64 left = a.receivedDateTime ? a.receivedDateTime->toMSecsSinceEpoch() : LLONG_MIN;
                             const qint64 right = b.receivedDateTime ? b.receivedDateTime->toMSecsSinceEpoch() : LLONG_MIN;
                             if (left != right)
                                 return left > right;
                             return a.id.value_or(QString()) < b.id.value_or(QString());
                         });
    }
    return page;
}

QCoro::Task<GraphMessagePage> graphMessagesPage(QUrl graphRoot, QString token, QString filter, std::optional<QString> folder,
                                                std::optional<QString> nextLink, std::optional<QString> search)
{
    QUrl url;
    if (nextLink) {
        if (!isGraphLinkUnderRoot(*nextLink, graphRoot))
            throw ServiceRequestError(QStringLiteral("Graph mail listing: the next link leads outside Graph"), 0);
        url = QUrl(*nextLink, QUrl::StrictMode);
    } else {
        QStringList segments{QStringLiteral("me")};
        if (folder)
            segments << QStringLiteral("mailFolders") << *folder;
        segments << QStringLiteral("messages");
        // Outside text (the search) is percent-encoded whole, so it stays one value.
        QList<std::pair<QString, QString>> query;
        if (search)
            query.append({QStringLiteral("$search"), graphSearchText(*search)});
        // Graph orders a filtered listing only when the ordered property leads the filter
        // (else 400 InefficientFilter), and never orders a search (400): a search page is
        // sorted here instead.
        QString leading = filter.trimmed();
        if (!search && !leading.isEmpty() && !leading.startsWith(QLatin1String("receivedDateTime"), Qt::CaseInsensitive))
            leading = QStringLiteral("ReceivedDateTime ge 1900-01-01T00:00:00Z and ") + leading;
        if (!leading.isEmpty())
            query.append({QStringLiteral("$filter"), leading});
        // The attachments' names and sizes only; their bytes come when a mail opens.
        query.append({QStringLiteral("$expand"), QStringLiteral("attachments($select=id,name,contentType,size,isInline)")});
        if (!search)
            query.append({QStringLiteral("$orderby"), QStringLiteral("receivedDateTime desc")});
        url = serviceUrl(graphRoot, segments, query);
    }
    auto reading = sendServiceRequest("GET", url, token, {}, false);
    const ServiceHttpAnswer answer = co_await reading;
    requireSuccess(answer, QStringLiteral("Graph mail listing"), 200);
    const QJsonObject json = graphJsonObject(answer, QStringLiteral("Graph mail listing"));
    co_return graphMessagePageFromJson(json, search.has_value());
}

QStringList graphLabelIds(const OutlookMessageEntity &message, const QStringList &base)
{
    QStringList ids = base;
    if (message.isRead == false)
        ids << QStringLiteral("UNREAD");
    if (message.flag && message.flag->flagStatus == QLatin1String("flagged"))
        ids << QStringLiteral("STARRED");
    return ids;
}

QCoro::Task<QList<MailLabelEntity>> graphListFolders(QUrl graphRoot, QString token)
{
    auto listing = sendServiceRequest("GET", serviceUrl(graphRoot, {QStringLiteral("me"), QStringLiteral("mailFolders")}),
                                      token, {}, false);
    const ServiceHttpAnswer listed = co_await listing;
    requireSuccess(listed, QStringLiteral("Graph folder list"));
    QList<OutlookMailFolderEntity> folders;
    if (listed.status == 200 && !listed.body.isEmpty()) {
        for (const QJsonValue &value : graphJsonObject(listed, QStringLiteral("Graph folder list")).value(QStringLiteral("value")).toArray())
            folders << outlookFolderFromJson(value.toObject());
    }
    QList<QJsonObject> parts;
    for (const QString &name : wellKnownFolders())
        parts << graphWellKnownFolderPart(name);
    auto batching = graphBatchRequest(graphRoot, token, parts);
    const QList<QJsonObject> answers = co_await batching;
    for (const QJsonObject &answer : answers) {
        if (answer.value(QStringLiteral("status")).toInt() != 200 || !answer.value(QStringLiteral("body")).isObject())
            continue;
        QJsonObject body = answer.value(QStringLiteral("body")).toObject();
        body.insert(QStringLiteral("wellKnownName"), answer.value(QStringLiteral("id")));
        const OutlookMailFolderEntity known = outlookFolderFromJson(body);
        folders.removeIf([&known](const OutlookMailFolderEntity &folder) { return folder.id == known.id; });
        folders << known;
    }
    QList<MailLabelEntity> labels;
    for (const OutlookMailFolderEntity &folder : folders)
        labels << folderLabel(folder);
    OutlookMailFolderEntity unread;
    unread.id = QStringLiteral("UNREAD");
    unread.displayName = QStringLiteral("Unread");
    OutlookMailFolderEntity pinned;
    pinned.id = QStringLiteral("STARRED");
    pinned.displayName = QStringLiteral("Pinned");
    labels << folderLabel(unread) << folderLabel(pinned);
    // A strict order: by label id, a label without one first; stable keeps Graph's order
    // among equal ids.
    std::stable_sort(labels.begin(), labels.end(), [](const MailLabelEntity &a, const MailLabelEntity &b) {
        return a.outlookFolderLabelId().value_or(QString()) < b.outlookFolderLabelId().value_or(QString());
    });
    co_return labels;
}

} // namespace quorin
