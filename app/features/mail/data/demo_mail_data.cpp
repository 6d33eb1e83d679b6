#include "app/features/mail/data/demo_mail_data.h"

#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "app/core/fan_out.h"
#include "app/core/record/record_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <vector>

namespace quorin {

namespace {

const QString kGmailRoot = QStringLiteral("assets/mock/mail/gmail/");
const QString kOutlookRoot = QStringLiteral("assets/mock/mail/outlook/");

QJsonDocument parse(const QString &text, const QString &key)
{
    QJsonParseError problem;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &problem);
    if (document.isNull())
        throw FormatError(key + QStringLiteral(": ") + problem.errorString());
    return document;
}

// Ids name asset files: nothing but letters, digits, "-" and "_".
QString fileId(const QJsonValue &value, const QString &where)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    const QString id = record::stringFrom(value, where);
    if (!safe.match(id).hasMatch())
        throw FormatError(where + QStringLiteral(": not a demo id"));
    return id;
}

QCoro::Task<> loadInto(QString key, QString *slot)
{
    auto loading = AssetBundle::instance().loadString(key);
    *slot = co_await loading;
}

QCoro::Task<QStringList> loadAll(QStringList keys)
{
    QStringList texts(keys.size());
    std::vector<QCoro::Task<>> running;
    for (qsizetype i = 0; i < keys.size(); ++i)
        running.push_back(loadInto(keys.at(i), &texts[i]));
    auto waiting = awaitAll(std::move(running));
    co_await waiting;
    co_return texts;
}

} // namespace

QStringList demoOutlookLabels(const OutlookMessageEntity &message)
{
    const QString folder = message.parentFolderId.value_or(QString());
    if (folder == QLatin1String("drafts"))
        return {QStringLiteral("DRAFT")};
    if (folder == QLatin1String("sentitems"))
        return {QStringLiteral("SENT")};
    if (folder == QLatin1String("junkemail"))
        return {QStringLiteral("SPAM")};
    if (folder == QLatin1String("deleteditems"))
        return {QStringLiteral("TRASH")};
    if (message.isRead == false)
        return {QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
    if (message.flag && message.flag->flagStatus == QLatin1String("flagged"))
        return {QStringLiteral("INBOX"), QStringLiteral("STARRED")};
    return {QStringLiteral("INBOX")};
}

QCoro::Task<MailPages> demoMailPages(QString labelId)
{
    auto indexes = loadAll({kGmailRoot + QStringLiteral("index.json"), kOutlookRoot + QStringLiteral("index.json")});
    const QStringList indexTexts = co_await indexes;

    QStringList threadKeys;
    const QJsonArray gmailIndex = parse(indexTexts.at(0), QStringLiteral("gmail index")).array();
    for (qsizetype i = 0; i < gmailIndex.size(); ++i)
        threadKeys << kGmailRoot + QStringLiteral("threads/")
                + fileId(gmailIndex.at(i).toObject().value(QStringLiteral("id")), record::itemPath(QStringLiteral("gmail index"), i))
                + QStringLiteral(".json");
    QStringList messageKeys;
    const QJsonArray outlookIndex = parse(indexTexts.at(1), QStringLiteral("outlook index")).array();
    for (qsizetype i = 0; i < outlookIndex.size(); ++i) {
        const QJsonArray ids = outlookIndex.at(i).toObject().value(QStringLiteral("messageIds")).toArray();
        for (qsizetype k = 0; k < ids.size(); ++k)
            messageKeys << kOutlookRoot + QStringLiteral("threads/")
                    + fileId(ids.at(k), record::itemPath(QStringLiteral("outlook index"), i)) + QStringLiteral(".json");
    }
    auto threadReading = loadAll(threadKeys);
    const QStringList threadTexts = co_await threadReading;
    auto messageReading = loadAll(messageKeys);
    const QStringList messageTexts = co_await messageReading;

    const QString gmailAccount = QString::fromLatin1(kDemoGmailAccount);
    const QString outlookAccount = QString::fromLatin1(kDemoOutlookAccount);
    MailFetchResultEntity gmail;
    for (qsizetype i = 0; i < threadTexts.size(); ++i) {
        QList<GmailMessagePtr> messages;
        for (const QJsonValue &value : parse(threadTexts.at(i), threadKeys.at(i)).object().value(QStringLiteral("messages")).toArray())
            messages << std::make_shared<const GmailMessage>(gmailMessageFromJson(record::objectFrom(value, threadKeys.at(i))));
        for (qsizetype k = messages.size() - 1; k >= 0; --k) {
            if (messages.at(k)->labelIds && messages.at(k)->labelIds->contains(labelId)) {
                gmail.messages << MailEntity::google(gmailAccount, messages.at(k), messages);
                break;
            }
        }
    }

    // Conversations in order of their first message.
    QStringList order;
    QHash<QString, QList<OutlookMessagePtr>> conversations;
    for (qsizetype i = 0; i < messageTexts.size(); ++i) {
        OutlookMessageEntity message = outlookMessageFromJson(parse(messageTexts.at(i), messageKeys.at(i)).object());
        message.labelIds = demoOutlookLabels(message);
        const QString conversation = message.conversationId.value_or(message.id.value_or(QString()));
        if (!conversations.contains(conversation))
            order << conversation;
        conversations[conversation] << std::make_shared<const OutlookMessageEntity>(std::move(message));
    }
    MailFetchResultEntity outlook;
    for (const QString &conversation : order) {
        const QList<OutlookMessagePtr> &messages = conversations.value(conversation);
        for (qsizetype k = messages.size() - 1; k >= 0; --k) {
            if (messages.at(k)->labelIds->contains(labelId)) {
                outlook.messages << MailEntity::microsoft(outlookAccount, messages.at(k), messages);
                break;
            }
        }
    }
    co_return MailPages{{gmailAccount, gmail}, {outlookAccount, outlook}};
}

} // namespace quorin
