#include "app/features/mail/data/demo_mail_data.h"

#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "app/core/fan_out.h"
#include "app/core/record/record_fields.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <functional>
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

namespace {

const QStringList kShortMonths{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
                               QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
                               QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
const QStringList kMonths{QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                          QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                          QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                          QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
const QStringList kShortDays{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"),
                             QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun")};
const QStringList kDays{QStringLiteral("Monday"), QStringLiteral("Tuesday"), QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                        QStringLiteral("Friday"), QStringLiteral("Saturday"), QStringLiteral("Sunday")};
// The demo mail was written around this day; a date without a year is of its year.
constexpr int kDemoYear = 2025;

QString alternation(const QStringList &names)
{
    return QLatin1Char('(') + names.join(QLatin1Char('|')) + QLatin1Char(')');
}

QString replacedEach(const QString &text, const QRegularExpression &pattern,
                     const std::function<QString(const QRegularExpressionMatch &)> &replacement)
{
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(from, match.capturedStart() - from);
        const QString moved = replacement(match);
        out += moved.isEmpty() ? match.captured() : moved;
        from = match.capturedEnd();
    }
    return out + text.mid(from);
}

} // namespace

QString movedDemoBodyDates(const QString &html, qint64 shiftMs)
{
    if (shiftMs == 0)
        return html;
    const QDateTime reference(QDate(kDemoYear, 9, 9), QTime(13, 55), QTimeZone::utc());
    const qint64 days = reference.date().daysTo(reference.addMSecs(shiftMs).date());

    static const QRegularExpression replyHeader(QStringLiteral("\\b%1, %2 (\\d{1,2}), (\\d{4}) at (\\d{1,2}):(\\d{2})\\b")
                                                    .arg(alternation(kShortDays), alternation(kShortMonths)));
    QString text = replacedEach(html, replyHeader, [shiftMs](const QRegularExpressionMatch &m) {
        const QDate date(m.captured(4).toInt(), int(kShortMonths.indexOf(m.captured(2))) + 1, m.captured(3).toInt());
        const QTime time(m.captured(5).toInt(), m.captured(6).toInt());
        if (!date.isValid() || !time.isValid())
            return QString();
        const QDateTime moved = QDateTime(date, time, QTimeZone::utc()).addMSecs(shiftMs);
        return QStringLiteral("%1, %2 %3, %4 at %5").arg(kShortDays.at(moved.date().dayOfWeek() - 1), kShortMonths.at(moved.date().month() - 1))
            .arg(moved.date().day()).arg(moved.date().year()).arg(moved.time().toString(QStringLiteral("HH:mm")));
    });

    static const QRegularExpression dayMonth(QStringLiteral("\\b%1(,?) (\\d{1,2}) %2(?: (\\d{4}))?\\b")
                                                 .arg(alternation(kDays), alternation(kMonths)));
    text = replacedEach(text, dayMonth, [days](const QRegularExpressionMatch &m) {
        const bool withYear = m.hasCaptured(5) && !m.captured(5).isEmpty();
        const QDate date(withYear ? m.captured(5).toInt() : kDemoYear, int(kMonths.indexOf(m.captured(4))) + 1, m.captured(3).toInt());
        if (!date.isValid())
            return QString();
        const QDate moved = date.addDays(days);
        QString out = kDays.at(moved.dayOfWeek() - 1) + m.captured(2) + QLatin1Char(' ') + QString::number(moved.day())
                      + QLatin1Char(' ') + kMonths.at(moved.month() - 1);
        if (withYear)
            out += QLatin1Char(' ') + QString::number(moved.year());
        return out;
    });

    static const QRegularExpression dayShortMonth(QStringLiteral("\\b%1 %2 (\\d{1,2}), (\\d{4})\\b")
                                                      .arg(alternation(kDays), alternation(kShortMonths)));
    return replacedEach(text, dayShortMonth, [days](const QRegularExpressionMatch &m) {
        const QDate date(m.captured(4).toInt(), int(kShortMonths.indexOf(m.captured(2))) + 1, m.captured(3).toInt());
        if (!date.isValid())
            return QString();
        const QDate moved = date.addDays(days);
        return QStringLiteral("%1 %2 %3, %4").arg(kDays.at(moved.dayOfWeek() - 1), kShortMonths.at(moved.month() - 1))
            .arg(moved.day()).arg(moved.year());
    });
}

QStringList demoOutlookLabels(const OutlookMessageEntity &message)
{
    static const QHash<QString, QString> folderLabels{
        {QStringLiteral("inbox"), QStringLiteral("INBOX")},        {QStringLiteral("drafts"), QStringLiteral("DRAFT")},
        {QStringLiteral("sentitems"), QStringLiteral("SENT")},     {QStringLiteral("junkemail"), QStringLiteral("SPAM")},
        {QStringLiteral("deleteditems"), QStringLiteral("TRASH")}, {QStringLiteral("archive"), QStringLiteral("ARCHIVE")},
    };
    QStringList labels;
    const QString folder = message.parentFolderId.value_or(QStringLiteral("inbox"));
    labels << folderLabels.value(folder, QStringLiteral("INBOX"));
    // Drafts and sent mail are the user's own: never unread.
    const bool own = folder == QLatin1String("drafts") || folder == QLatin1String("sentitems");
    if (!own && message.isRead == false)
        labels << QStringLiteral("UNREAD");
    if (!own && message.flag && message.flag->flagStatus == QLatin1String("flagged"))
        labels << QStringLiteral("STARRED");
    return labels;
}

QCoro::Task<DemoMailbox> loadDemoMailbox()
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

    DemoMailbox box;
    for (qsizetype i = 0; i < threadTexts.size(); ++i) {
        QList<GmailMessagePtr> messages;
        for (const QJsonValue &value : parse(threadTexts.at(i), threadKeys.at(i)).object().value(QStringLiteral("messages")).toArray())
            messages << std::make_shared<const GmailMessage>(gmailMessageFromJson(record::objectFrom(value, threadKeys.at(i))));
        box.gmailThreads << messages;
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
    for (const QString &conversation : order)
        box.outlookConversations << conversations.value(conversation);
    co_return box;
}

bool demoLabelShows(const QStringList &labels, const QString &labelId)
{
    const bool spam = labels.contains(QLatin1String("SPAM"));
    const bool trash = labels.contains(QLatin1String("TRASH"));
    if (labelId == QLatin1String("SPAM"))
        return spam;
    if (labelId == QLatin1String("TRASH"))
        return trash;
    if (spam || trash)
        return false;
    if (labelId == QLatin1String("ALL"))
        return true;
    if (labelId == QLatin1String("ARCHIVE")) {
        if (labels.contains(QLatin1String("ARCHIVE")))
            return true;
        for (const char *folder : {"INBOX", "DRAFT", "SENT"}) {
            if (labels.contains(QLatin1String(folder)))
                return false;
        }
        return true;
    }
    return labels.contains(labelId);
}

MailPages demoPagesOf(const DemoMailbox &box, const QString &labelId)
{
    const QString gmailAccount = QString::fromLatin1(kDemoGmailAccount);
    const QString outlookAccount = QString::fromLatin1(kDemoOutlookAccount);
    MailFetchResultEntity gmail;
    for (const QList<GmailMessagePtr> &messages : box.gmailThreads) {
        for (qsizetype k = messages.size() - 1; k >= 0; --k) {
            const QStringList labels = messages.at(k)->labelIds.value_or(QStringList());
            if (demoLabelShows(labels, labelId)) {
                // A demo draft is its own draft: its message id stands for the draft id.
                const std::optional<QString> draftId = labels.contains(QStringLiteral("DRAFT")) ? messages.at(k)->id : std::nullopt;
                gmail.messages << MailEntity::google(gmailAccount, messages.at(k), messages, std::nullopt, draftId);
                break;
            }
        }
    }
    MailFetchResultEntity outlook;
    for (const QList<OutlookMessagePtr> &messages : box.outlookConversations) {
        for (qsizetype k = messages.size() - 1; k >= 0; --k) {
            const QStringList labels = messages.at(k)->labelIds.value_or(QStringList());
            if (demoLabelShows(labels, labelId)) {
                const std::optional<QString> draftId = labels.contains(QStringLiteral("DRAFT")) ? messages.at(k)->id : std::nullopt;
                outlook.messages << MailEntity::microsoft(outlookAccount, messages.at(k), messages, std::nullopt, draftId);
                break;
            }
        }
    }
    return MailPages{{gmailAccount, gmail}, {outlookAccount, outlook}};
}

namespace {

struct SearchTerm {
    enum class Part { any, from, to, subject } part = Part::any;
    QString text;
};

QList<SearchTerm> searchTermsOf(const QString &searchText)
{
    // A term: an optional part name, then a quoted phrase or a run of non-blank characters.
    static const QRegularExpression term(QStringLiteral(R"re((?:(from|to|subject):)?(?:"([^"]*)"?|(\S+)))re"),
                                         QRegularExpression::CaseInsensitiveOption);
    QList<SearchTerm> terms;
    for (auto it = term.globalMatch(searchText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        SearchTerm next;
        const QString part = match.captured(1).toLower();
        next.part = part == QLatin1String("from")      ? SearchTerm::Part::from
                  : part == QLatin1String("to")        ? SearchTerm::Part::to
                  : part == QLatin1String("subject")   ? SearchTerm::Part::subject
                                                       : SearchTerm::Part::any;
        next.text = match.hasCaptured(2) ? match.captured(2).simplified() : match.captured(3);
        if (!next.text.isEmpty())
            terms << next;
    }
    return terms;
}

QString addressesText(const QList<MailUserEntity> &users)
{
    QStringList parts;
    for (const MailUserEntity &user : users)
        parts << user.name.value_or(QString()) << user.email;
    return parts.join(QLatin1Char(' '));
}

// The words a reader sees in a body: no markup, no style or script text, entities read.
QString bodyWordsOf(const QString &html)
{
    static const QRegularExpression hidden(QStringLiteral("<(style|script|head)\\b[^>]*>.*?</\\1\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.remove(hidden).replace(tag, QStringLiteral(" "));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" ")).replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">")).replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'")).replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text.simplified();
}

bool messageMatches(const MailEntity &message, const QList<SearchTerm> &terms)
{
    const QString from = message.sender() ? addressesText({*message.sender()}) : QString();
    const QString to = addressesText(message.toRecipients() + message.ccRecipients() + message.bccRecipients());
    const QString subject = message.subject().value_or(QString());
    const QString body = bodyWordsOf(message.bodyHtml().value_or(QString()));
    return std::all_of(terms.begin(), terms.end(), [&](const SearchTerm &term) {
        const auto has = [&term](const QString &text) { return text.contains(term.text, Qt::CaseInsensitive); };
        switch (term.part) {
        case SearchTerm::Part::from:
            return has(from);
        case SearchTerm::Part::to:
            return has(to);
        case SearchTerm::Part::subject:
            return has(subject);
        case SearchTerm::Part::any:
            break;
        }
        return has(from) || has(to) || has(subject) || has(body);
    });
}

} // namespace

MailPages demoSearchPagesOf(const DemoMailbox &box, const QString &labelId, const QString &searchText)
{
    MailPages pages = demoPagesOf(box, labelId);
    const QList<SearchTerm> terms = searchTermsOf(searchText);
    if (terms.isEmpty())
        return pages;
    for (MailFetchResultEntity &page : pages) {
        page.messages.removeIf([&terms](const MailEntity &head) {
            const QList<MailEntity> thread = head.threadMessages().value_or(QList<MailEntity>{head});
            return std::none_of(thread.begin(), thread.end(), [&terms](const MailEntity &message) { return messageMatches(message, terms); });
        });
    }
    return pages;
}

namespace {

struct LabelTally {
    qint64 total = 0;
    qint64 unread = 0;
};

void count(QHash<QString, LabelTally> &tallies, const QStringList &labels)
{
    const bool unread = labels.contains(QLatin1String("UNREAD"));
    for (const QString &label : labels) {
        LabelTally &tally = tallies[label];
        ++tally.total;
        if (unread)
            ++tally.unread;
    }
}

// "Label_book_club" -> "Book club".
QString userLabelName(const QString &id)
{
    QString name = id;
    if (name.startsWith(QLatin1String("Label_")))
        name = name.mid(6);
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return name;
}

} // namespace

MailLabelsByAccount demoLabelsOf(const DemoMailbox &box)
{
    QHash<QString, LabelTally> gmailTallies;
    QStringList seen;
    for (const QList<GmailMessagePtr> &thread : box.gmailThreads) {
        for (const GmailMessagePtr &message : thread) {
            const QStringList labels = message->labelIds.value_or(QStringList());
            count(gmailTallies, labels);
            for (const QString &label : labels) {
                if (!seen.contains(label))
                    seen << label;
            }
        }
    }
    static const QStringList systemLabels{
        QStringLiteral("INBOX"), QStringLiteral("STARRED"), QStringLiteral("IMPORTANT"), QStringLiteral("SENT"),
        QStringLiteral("DRAFT"), QStringLiteral("SPAM"),    QStringLiteral("TRASH"),     QStringLiteral("UNREAD"),
    };
    QStringList gmailOrder = systemLabels;
    for (const char *category : {"CATEGORY_PERSONAL", "CATEGORY_SOCIAL", "CATEGORY_PROMOTIONS", "CATEGORY_UPDATES", "CATEGORY_FORUMS"}) {
        if (seen.contains(QLatin1String(category)))
            gmailOrder << QString::fromLatin1(category);
    }
    for (const QString &label : std::as_const(seen)) {
        if (!gmailOrder.contains(label))
            gmailOrder << label;
    }
    QList<MailLabelEntity> gmail;
    for (const QString &id : std::as_const(gmailOrder)) {
        const bool user = id.startsWith(QLatin1String("Label_"));
        GmailLabel label;
        label.id = id;
        label.name = user ? userLabelName(id) : id;
        label.type = user ? QStringLiteral("user") : QStringLiteral("system");
        label.messagesTotal = gmailTallies.value(id).total;
        label.messagesUnread = gmailTallies.value(id).unread;
        gmail << MailLabelEntity{label, std::nullopt};
    }

    QHash<QString, LabelTally> outlookTallies;
    for (const QList<OutlookMessagePtr> &conversation : box.outlookConversations) {
        for (const OutlookMessagePtr &message : conversation)
            count(outlookTallies, message->labelIds.value_or(QStringList()));
    }
    struct Folder {
        const char *wellKnownName;
        const char *displayName;
        const char *labelId;
    };
    static const Folder folders[] = {
        {"inbox", "Inbox", "INBOX"},       {"drafts", "Drafts", "DRAFT"},
        {"sentitems", "Sent Items", "SENT"}, {"archive", "Archive", "ARCHIVE"},
        {"junkemail", "Junk Email", "SPAM"}, {"deleteditems", "Deleted Items", "TRASH"},
    };
    QList<MailLabelEntity> outlook;
    for (const Folder &folder : folders) {
        OutlookMailFolderEntity entry;
        entry.id = QString::fromLatin1(folder.wellKnownName);
        entry.displayName = QString::fromLatin1(folder.displayName);
        entry.wellKnownName = QString::fromLatin1(folder.wellKnownName);
        entry.childFolderCount = 0;
        const LabelTally tally = outlookTallies.value(QString::fromLatin1(folder.labelId));
        entry.totalItemCount = tally.total;
        entry.unreadItemCount = tally.unread;
        outlook << MailLabelEntity{std::nullopt, entry};
    }
    return MailLabelsByAccount{{QString::fromLatin1(kDemoGmailAccount), gmail},
                               {QString::fromLatin1(kDemoOutlookAccount), outlook}};
}

std::optional<QList<MailEntity>> demoThreadOf(const DemoMailbox &box, MailEntityType type, const QString &threadId)
{
    QList<MailEntity> messages;
    if (type == MailEntityType::google) {
        for (const QList<GmailMessagePtr> &thread : box.gmailThreads) {
            if (thread.isEmpty() || thread.first()->threadId != threadId)
                continue;
            for (const GmailMessagePtr &message : thread)
                messages << MailEntity::google(QString::fromLatin1(kDemoGmailAccount), message, thread);
            return messages;
        }
        return std::nullopt;
    }
    for (const QList<OutlookMessagePtr> &conversation : box.outlookConversations) {
        if (conversation.isEmpty() || conversation.first()->conversationId.value_or(QString()) != threadId)
            continue;
        for (const OutlookMessagePtr &message : conversation)
            messages << MailEntity::microsoft(QString::fromLatin1(kDemoOutlookAccount), message, conversation);
        return messages;
    }
    return std::nullopt;
}

namespace {

QStringList relabelled(QStringList labels, const QStringList &added, const QStringList &removed)
{
    labels.removeIf([&removed](const QString &label) { return removed.contains(label); });
    for (const QString &label : added) {
        if (!labels.contains(label))
            labels << label;
    }
    return labels;
}

} // namespace

DemoMailbox relabelDemoMail(const DemoMailbox &box, const QSet<QString> &messageIds, const QStringList &added,
                            const QStringList &removed)
{
    DemoMailbox changed = box;
    for (QList<GmailMessagePtr> &thread : changed.gmailThreads) {
        for (GmailMessagePtr &message : thread) {
            if (!messageIds.contains(message->id.value_or(QString())))
                continue;
            GmailMessage copy = *message;
            copy.labelIds = relabelled(copy.labelIds.value_or(QStringList()), added, removed);
            message = std::make_shared<const GmailMessage>(std::move(copy));
        }
    }
    for (QList<OutlookMessagePtr> &conversation : changed.outlookConversations) {
        for (OutlookMessagePtr &message : conversation) {
            if (!messageIds.contains(message->id.value_or(QString())))
                continue;
            OutlookMessageEntity copy = *message;
            copy.labelIds = relabelled(copy.labelIds.value_or(QStringList()), added, removed);
            if (added.contains(QLatin1String("UNREAD")) || removed.contains(QLatin1String("UNREAD")))
                copy.isRead = !copy.labelIds->contains(QLatin1String("UNREAD"));
            message = std::make_shared<const OutlookMessageEntity>(std::move(copy));
        }
    }
    return changed;
}

DemoMailbox removeDemoMail(const DemoMailbox &box, const QSet<QString> &messageIds)
{
    DemoMailbox changed = box;
    for (QList<GmailMessagePtr> &thread : changed.gmailThreads)
        thread.removeIf([&messageIds](const GmailMessagePtr &message) { return messageIds.contains(message->id.value_or(QString())); });
    changed.gmailThreads.removeIf([](const QList<GmailMessagePtr> &thread) { return thread.isEmpty(); });
    for (QList<OutlookMessagePtr> &conversation : changed.outlookConversations)
        conversation.removeIf([&messageIds](const OutlookMessagePtr &message) { return messageIds.contains(message->id.value_or(QString())); });
    changed.outlookConversations.removeIf([](const QList<OutlookMessagePtr> &conversation) { return conversation.isEmpty(); });
    return changed;
}

QCoro::Task<MailPages> demoMailPages(QString labelId)
{
    auto loading = loadDemoMailbox();
    const DemoMailbox box = co_await loading;
    co_return demoPagesOf(box, labelId);
}

} // namespace quorin
