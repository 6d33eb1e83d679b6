#include "app/features/chat/data/slack_message_pages.h"

#include "app/core/errors.h"
#include "app/core/fan_out.h"
#include "app/core/record/json_fields.h"

#include <QJsonArray>
#include <QSet>

#include <vector>

namespace quorin {

namespace {

bool requiredMore(const QJsonObject &answer)
{
    const QJsonValue more = answer.value(QStringLiteral("has_more"));
    if (!more.isBool())
        throw TypeError(QStringLiteral("Slack's page has no \"has_more\""));
    return more.toBool();
}

std::optional<QString> nextCursor(const QJsonObject &answer)
{
    const QJsonValue metadata = answer.value(QStringLiteral("response_metadata"));
    if (!metadata.isObject())
        return std::nullopt;
    return json::optionalString(metadata.toObject(), QStringLiteral("next_cursor"));
}

QString conversationId(const MessageChannelEntity &channel)
{
    if (!channel.slackChannel || !channel.slackChannel->id)
        throw StateError(QStringLiteral("a conversation without an id"));
    return *channel.slackChannel->id;
}

} // namespace

QList<MessageEntity> answerMessages(const QJsonObject &answer)
{
    QList<MessageEntity> messages;
    for (const QJsonValue &item : answer.value(QStringLiteral("messages")).toArray()) {
        if (!item.isObject())
            continue;
        try {
            MessageEntity message;
            message.slackMessage = slackMessageEntityFromJson(item.toObject());
            messages.append(std::move(message));
        } catch (const Error &) {
            // One message Slack sends in a shape we do not know must not hide the page.
        }
    }
    return messages;
}

QCoro::Task<MessageFetchResultEntity> SlackMessagePageReader::fetchHistory(MessageChannelEntity channel,
                                                                          std::optional<QString> cursor,
                                                                          std::optional<QString> anchorTs)
{
    const SlackAccount account = m_frame->findSlackAccount(channel.teamId);
    const QString id = conversationId(channel);
    const QString rateLimit = slackApiSettings().rateLimitError;
    const QJsonObject base{{QStringLiteral("channel"), id},
                           {QStringLiteral("limit"), QString::number(slackApiSettings().pageSize)},
                           {QStringLiteral("include_all_metadata"), true}};
    const SlackHeaders headers = withSlackAuth(jsonContentHeaders(), account);
    const QUrl url = slackMethodUrl(QStringLiteral("conversations.history"));

    MessageFetchResultEntity page;
    page.channel = channel;
    if (!anchorTs) {
        QJsonObject body = base;
        if (cursor)
            body.insert(QStringLiteral("cursor"), *cursor);
        auto sending = m_frame->send(QStringLiteral("POST"), url, body, headers, account);
        const SlackAnswer answer = co_await sending;
        const QJsonObject object = answer.object();
        page.messages = answerMessages(object);
        page.hasMore = requiredMore(object);
        page.nextCursor = nextCursor(object);
        page.isRateLimited = answer.error() == rateLimit;
        page.hasRecent = false;
    } else {
        QJsonObject newer = base;
        newer.insert(QStringLiteral("oldest"), *anchorTs);
        newer.insert(QStringLiteral("inclusive"), QStringLiteral("true"));
        QJsonObject older = base;
        older.insert(QStringLiteral("latest"), *anchorTs);
        auto answers = std::make_shared<std::pair<SlackAnswer, SlackAnswer>>();
        const auto into = [](QCoro::Task<SlackAnswer> call, std::shared_ptr<std::pair<SlackAnswer, SlackAnswer>> keep,
                             bool first) -> QCoro::Task<> {
            SlackAnswer answer = co_await std::move(call);
            (first ? keep->first : keep->second) = std::move(answer);
        };
        std::vector<QCoro::Task<>> running;
        running.push_back(into(m_frame->send(QStringLiteral("POST"), url, newer, headers, account), answers, true));
        running.push_back(into(m_frame->send(QStringLiteral("POST"), url, older, headers, account), answers, false));
        auto waiting = awaitAll(std::move(running));
        co_await waiting;
        const QJsonObject newerAnswer = answers->first.object();
        const QJsonObject olderAnswer = answers->second.object();
        page.messages = answerMessages(newerAnswer) + answerMessages(olderAnswer);
        page.hasRecent = requiredMore(newerAnswer);
        page.hasMore = requiredMore(olderAnswer);
        page.nextCursor = nextCursor(olderAnswer);
        page.isRateLimited = answers->first.error() == rateLimit || answers->second.error() == rateLimit;
    }
    // The two halves around an anchor share the anchor itself.
    QSet<QString> seen;
    page.messages.removeIf([&seen](const MessageEntity &message) {
        const QString ts = message.slackMessage.ts.value_or(QString());
        if (seen.contains(ts))
            return true;
        seen.insert(ts);
        return false;
    });
    co_return page;
}

QCoro::Task<MessageFetchResultEntity> SlackMessagePageReader::fetchSlackReplies(MessageChannelEntity channel,
                                                                               std::optional<QString> cursor,
                                                                               QString threadTs)
{
    const SlackAccount account = m_frame->findSlackAccount(channel.teamId);
    QJsonObject query{{QStringLiteral("channel"), conversationId(channel)},
                      {QStringLiteral("ts"), threadTs},
                      {QStringLiteral("limit"), QString::number(slackApiSettings().pageSize)}};
    if (cursor)
        query.insert(QStringLiteral("cursor"), *cursor);
    auto sending = m_frame->send(QStringLiteral("GET"), slackMethodUrl(QStringLiteral("conversations.replies")), query,
                                 withSlackAuth(formContentHeaders(), account), account);
    const SlackAnswer answer = co_await sending;
    const QJsonObject object = answer.object();
    MessageFetchResultEntity page;
    page.messages = answerMessages(object);
    page.hasMore = requiredMore(object);
    page.channel = channel;
    page.nextCursor = nextCursor(object);
    page.isRateLimited = answer.error() == slackApiSettings().rateLimitError;
    co_return page;
}

} // namespace quorin
