/*
 * Reads the sample suggestions and moves their dates by whole days, so they keep pace with mail
 * and chat samples that are shown as if recent. Loading awaits the asset text, works out one day
 * count for mail and one for chat, and passes all three to the parser. The parser touches neither
 * the asset nor the clock, so its result depends on its arguments alone. One malformed element
 * makes it throw, and the caller then gets no partial list.
 */
#include "app/features/inbox/application/sample_inbox.h"

#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "app/features/chat/logic/chat_inbox_feed.h"
#include "app/features/mail/application/mail_inbox_link.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quorin::inbox {

namespace {

// The days between the local day of the reference moment and that of the moment it is
// shown at.
int wholeDaysOf(const QDateTime &reference, qint64 shiftMs)
{
    const QDateTime local = reference.toLocalTime();
    // Counts calendar dates crossed, not elapsed time: 23:00 moved by two hours gives 1, though
    // far less than a day has passed.
    return int(local.date().daysTo(local.addMSecs(shiftMs).date()));
}

} // namespace

int sampleMailDayShift()
{
    return wholeDaysOf(demoMailboxReferenceTime(), demoMailboxShiftMs());
}

int sampleChatDayShift()
{
    return wholeDaysOf(chatSampleReferenceTime(), chatSampleDateOffsetMs());
}

QList<InboxSuggestionEntity> sampleSuggestionsFromJson(const QByteArray &json, int mailDays, int chatDays)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw FormatError(QStringLiteral("%1 is not a JSON list").arg(QLatin1String(kSampleSuggestionsAsset)));
    QList<InboxSuggestionEntity> suggestions;
    for (const QJsonValue &value : document.array()) {
        InboxSuggestionEntity suggestion = InboxSuggestionEntity::fromJson(value.toObject());
        // The "as soon as possible" marker is recognised by its exact date, so moving it would
        // turn it into an ordinary date.
        if (suggestion.targetDate && !isAsapTargetDate(*suggestion.targetDate)) {
            // An id without the "mail_" prefix takes the chat shift.
            const int days = suggestion.id.startsWith(QLatin1String("mail_")) ? mailDays : chatDays;
            suggestion.targetDate = suggestion.targetDate->addDays(days);
        }
        suggestions.append(std::move(suggestion));
    }
    return suggestions;
}

QCoro::Task<QList<InboxSuggestionEntity>> loadSampleSuggestions()
{
    // The asset loader keeps the key by reference while it reads, so the key outlives it.
    const QString key = QString::fromLatin1(kSampleSuggestionsAsset);
    auto reading = AssetBundle::instance().loadString(key);
    const QString text = co_await reading;
    co_return sampleSuggestionsFromJson(text.toUtf8(), sampleMailDayShift(), sampleChatDayShift());
}

} // namespace quorin::inbox
