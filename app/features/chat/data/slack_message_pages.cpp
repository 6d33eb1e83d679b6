/*
 * Turns Slack's answers into pages of messages: a conversation's history, a thread's replies, and
 * the inbox searches of several workspaces. A fetch picks the workspace's account, builds the
 * request, sends it through the shared request frame, then reads the messages and the paging marks
 * from the answer. History and replies page by Slack's cursor, the inbox by page numbers. A
 * message that does not read is left out, but a history or replies answer without its "has_more"
 * flag fails the whole fetch unless it is rate-limited. The reader must outlive a running inbox
 * search, which uses the frame again after suspending.
 */
#include "app/features/chat/data/slack_message_pages.h"

#include "app/core/errors.h"
#include "app/core/fan_out.h"
#include "app/core/record/json_fields.h"
#include "app/core/record/record_fields.h"
#include "app/features/chat/data/message_accessors.h"

#include <QJsonArray>
#include <QSet>

#include <vector>

namespace quorin {

namespace {

// Throws rather than falling back to false: toBool() on a missing or non-boolean value gives
// false, and the listing would then end silently as if it were complete. The text "true" is
// refused as well.
bool requiredMore(const QJsonObject &answer)
{
    const QJsonValue more = answer.value(QStringLiteral("has_more"));
    if (!more.isBool())
        throw TypeError(QStringLiteral("Slack's page has no \"has_more\""));
    return more.toBool();
}

// Slack refuses a call over its rate limit with HTTP 429 and "ratelimited"; that answer
// has no page fields, and the page it stood for ends the listing for now.
bool isRateLimited(const SlackAnswer &answer)
{
    return answer.status == 429 || answer.error() == slackApiSettings().rateLimitError;
}

// The rate-limit test has to come first. Such an answer carries no "has_more", so requiredMore
// would throw and the caller would lose the page marked as rate-limited.
bool moreOf(const SlackAnswer &answer)
{
    return !isRateLimited(answer) && requiredMore(answer.object());
}

// An answer without a "response_metadata" object has no cursor. This is read apart from
// "has_more", so neither value is derived from the other.
std::optional<QString> nextCursor(const QJsonObject &answer)
{
    const QJsonValue metadata = answer.value(QStringLiteral("response_metadata"));
    if (!metadata.isObject())
        return std::nullopt;
    return json::optionalString(metadata.toObject(), QStringLiteral("next_cursor"));
}

// Callers use this while building the request, so a conversation without an id fails before
// anything is sent.
QString conversationId(const MessageChannelEntity &channel)
{
    if (!channel.slackChannel || !channel.slackChannel->id)
        throw StateError(QStringLiteral("a conversation without an id"));
    return *channel.slackChannel->id;
}

} // namespace

// A missing or non-array "messages" gives an empty list, since toArray() then returns an empty
// array. The answer's order is kept.
QList<MessageEntity> answerMessages(const QJsonObject &answer)
{
    QList<MessageEntity> messages;
    for (const QJsonValue &item : answer.value(QStringLiteral("messages")).toArray()) {
        if (!item.isObject())
            continue;
        try {
            // The append follows the read, so a message that throws halfway leaves nothing in the
            // list.
            MessageEntity message;
            message.slackMessage = slackMessageEntityFromJson(item.toObject());
            messages.append(std::move(message));
        } catch (const Error &) {
            // One message Slack sends in a shape we do not know must not hide the page.
        }
    }
    return messages;
}

// Without an anchor one request is sent; with one, two run at the same time and are merged into
// one page. The arguments are taken by value because the coroutine keeps its own copies across the
// suspension.
QCoro::Task<MessageFetchResultEntity> SlackMessagePageReader::fetchHistory(MessageChannelEntity channel,
                                                                          std::optional<QString> cursor,
                                                                          std::optional<QString> anchorTs)
{
    const SlackAccount account = m_frame->findSlackAccount(channel.teamId);
    const QString id = conversationId(channel);
    // Shared by both halves of an anchored fetch. The limit counts per request, so with a page
    // size of 50 an anchored page could bring up to 100 messages.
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
        page.hasMore = moreOf(answer);
        page.nextCursor = nextCursor(object);
        page.isRateLimited = isRateLimited(answer);
        page.hasRecent = false;
    } else {
        // "oldest" bounds this half from below, and "inclusive" makes Slack return the anchor
        // message too, so it is on the page.
        QJsonObject newer = base;
        newer.insert(QStringLiteral("oldest"), *anchorTs);
        newer.insert(QStringLiteral("inclusive"), QStringLiteral("true"));
        QJsonObject older = base;
        older.insert(QStringLiteral("latest"), *anchorTs);
        auto answers = std::make_shared<std::pair<SlackAnswer, SlackAnswer>>();
        // The lambda captures nothing and takes its arguments by value: parameters are copied into
        // the coroutine's frame, while captures would stay in the closure object. The shared pair
        // collects the results, because these tasks return none themselves.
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
        // The newer half decides whether later messages exist, the older half whether earlier ones
        // do. The cursor comes from the older half alone, so paging on with it leads back in time.
        // If either half is rate-limited the page is marked so, and the other half's messages are
        // still kept.
        page.hasRecent = moreOf(answers->first);
        page.hasMore = moreOf(answers->second);
        page.nextCursor = nextCursor(olderAnswer);
        page.isRateLimited = isRateLimited(answers->first) || isRateLimited(answers->second);
    }
    // The two halves around an anchor share the anchor itself.
    QSet<QString> seen;
    // The first copy stays, so the newer half wins: 5, 4, 3 followed by 3, 2 becomes 5, 4, 3, 2.
    // Messages without a ts share the empty key, so the first of them is kept.
    page.messages.removeIf([&seen](const MessageEntity &message) {
        const QString ts = message.slackMessage.ts.value_or(QString());
        if (seen.contains(ts))
            return true;
        seen.insert(ts);
        return false;
    });
    co_return page;
}

// Goes out as a GET with form headers, unlike the history's POST with a JSON body. Messages are
// passed on in the answer's order, without the duplicate check of the history.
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
    page.hasMore = moreOf(answer);
    page.channel = channel;
    page.nextCursor = nextCursor(object);
    page.isRateLimited = isRateLimited(answer);
    co_return page;
}

// Builds the queries in Slack's search syntax. A query left empty tells searchInboxMessages to
// skip that search.
InboxQueries inboxQueries(const QString &searchText, const QString &memberId, const QList<MessageChannelEntity> &conversations,
                          std::optional<QDate> before, std::optional<QDate> after, const QString &channelFilter,
                          const QString &dmFilter)
{
    QString dates;
    // Slack's "after:" leaves out the day it names, so the day before is given: a start on the
    // 10th is written as the 9th and the 10th is included. "before:" is passed on unchanged and
    // leaves out its own day.
    if (after)
        dates += QStringLiteral(" after:") + after->addDays(-1).toString(Qt::ISODate);
    if (before)
        dates += QStringLiteral(" before:") + before->toString(Qt::ISODate);
    QStringList inChannels;
    for (const MessageChannelEntity &channel : conversations) {
        if (channel.slackChannel && channel.slackChannel->id && isChannelConversation(channel))
            inChannels.append(QStringLiteral("in:<#") + *channel.slackChannel->id + QLatin1Char('>'));
    }
    const QString filter = inChannels.join(QLatin1Char(' '));
    const QString mention = QStringLiteral("<@") + memberId + QLatin1Char('>');
    InboxQueries queries;
    // A search text overrides the user's filters: both queries are built even when a filter is
    // "none", no mention is required, and the user's own messages are not excluded.
    if (!searchText.isEmpty()) {
        queries.channels = searchText + dates + QLatin1Char(' ') + filter + QStringLiteral(" -is:dm");
        queries.directMessages = searchText + dates + QLatin1Char(' ') + QStringLiteral(" is:dm");
        return queries;
    }
    // Any value but "none" asks for mentions, so "all" and "mentions" give the same channel query.
    // For member U1 and channel C1 without dates it is "<@U1>  in:<#C1> -from:me -is:dm";
    // searchText is empty here and adds nothing.
    if (channelFilter != QLatin1String("none"))
        queries.channels = mention + QLatin1Char(' ') + searchText + dates + QLatin1Char(' ') + filter
            + QStringLiteral(" -from:me -is:dm");
    // Here "all" and "mentions" do differ: only "mentions" requires the member's mention, and any
    // other value except "none" takes all direct messages from others.
    if (dmFilter == QLatin1String("mentions"))
        queries.directMessages = mention + QLatin1Char(' ') + searchText + dates + QLatin1Char(' ')
            + QStringLiteral(" -from:me is:dm");
    else if (dmFilter != QLatin1String("none"))
        queries.directMessages = searchText + dates + QLatin1Char(' ') + QStringLiteral("  -from:me is:dm");
    return queries;
}

// Workspaces are searched in the order they first appear in the conversations. Within one, the two
// searches run together and channel results are appended before direct messages, so the merged
// list is not sorted by time.
QCoro::Task<MessageFetchResultEntity> SlackMessagePageReader::searchInboxMessages(
    QList<MessageChannelEntity> conversations, std::optional<QDate> before, std::optional<QMap<QString, QString>> pageTokens,
    QString searchText, std::optional<QDate> after, QMap<QString, QString> channelFilters,
    QMap<QString, QString> dmFilters)
{
    QStringList teams;
    for (const MessageChannelEntity &channel : conversations) {
        if (!channel.teamId.isEmpty() && !teams.contains(channel.teamId))
            teams.append(channel.teamId);
    }
    MessageFetchResultEntity page;
    page.isRateLimited = false;
    for (const QString &teamId : teams) {
        std::optional<SlackAccount> account;
        for (const SlackAccount &candidate : m_frame->slackAccounts()) {
            if (candidate.slackTeamId() == teamId) {
                account = candidate;
                break;
            }
        }
        if (!account)
            continue;
        QString memberId;
        for (const MessageChannelEntity &channel : conversations) {
            if (channel.teamId == teamId) {
                memberId = channel.meId;
                break;
            }
        }
        // Without a member id the mention term would name nobody, so the workspace is skipped.
        if (memberId.isEmpty())
            continue;
        // Must match the key format of both filter maps; a workspace without an entry counts as
        // "all".
        const QString key = teamId + account->email;
        const InboxQueries queries = inboxQueries(searchText, memberId, conversations, before, after,
                                                  channelFilters.value(key, QStringLiteral("all")),
                                                  dmFilters.value(key, QStringLiteral("all")));
        const std::optional<QString> channelToken =
            pageTokens && pageTokens->contains(QStringLiteral("cm") + teamId)
            ? std::optional<QString>(pageTokens->value(QStringLiteral("cm") + teamId)) : std::nullopt;
        const std::optional<QString> dmToken =
            pageTokens && pageTokens->contains(QStringLiteral("dm") + teamId)
            ? std::optional<QString>(pageTokens->value(QStringLiteral("dm") + teamId)) : std::nullopt;

        // Slot 0 belongs to the channel search and slot 1 to the direct-message search. The marks
        // tell an answer that arrived from a default-constructed one, which has no pagination to
        // read.
        auto answers = std::make_shared<QList<SlackAnswer>>(2);
        auto sent = std::make_shared<QList<bool>>(QList<bool>{false, false});
        const auto into = [](QCoro::Task<SlackAnswer> call, std::shared_ptr<QList<SlackAnswer>> keep,
                             std::shared_ptr<QList<bool>> marks, int at) -> QCoro::Task<> {
            SlackAnswer answer = co_await std::move(call);
            (*keep)[at] = std::move(answer);
            (*marks)[at] = true;
        };
        std::vector<QCoro::Task<>> running;
        const auto search = [&](const QString &query, const std::optional<QString> &token, int at) {
            // On a first load pageTokens is absent and both searches may run. On a later load, a
            // search without a token has no further page and is left out; sending it would fetch
            // its first page again.
            if (query.isEmpty() || (pageTokens && !token))
                return;
            QJsonObject params{{QStringLiteral("query"), query},
                               {QStringLiteral("count"), QString::number(slackApiSettings().pageSize)},
                               {QStringLiteral("sort"), QStringLiteral("timestamp")}};
            if (token)
                params.insert(QStringLiteral("page"), *token);
            running.push_back(into(m_frame->send(QStringLiteral("GET"), slackMethodUrl(QStringLiteral("search.messages")),
                                                 params, withSlackAuth(formContentHeaders(), *account), *account),
                                   answers, sent, at));
        };
        search(queries.channels, channelToken, 0);
        search(queries.directMessages, dmToken, 1);
        auto waiting = awaitAll(std::move(running));
        co_await waiting;

        for (int at = 0; at < 2; ++at) {
            if (!(*sent)[at])
                continue;
            const SlackAnswer &answer = (*answers)[at];
            // A rate-limited search has no results to read, but it does not discard what the other
            // searches brought.
            if (isRateLimited(answer)) {
                page.isRateLimited = true;
                continue;
            }
            const QJsonObject messages = record::objectFrom(answer.object().value(QStringLiteral("messages")),
                                                            QStringLiteral("messages"));
            const QJsonObject pagination = record::objectFrom(messages.value(QStringLiteral("pagination")),
                                                              QStringLiteral("pagination"));
            const qint64 number = record::intFrom(pagination.value(QStringLiteral("page")), QStringLiteral("page"));
            const qint64 count = record::intFrom(pagination.value(QStringLiteral("page_count")), QStringLiteral("page_count"));
            // Page 1 of 3 gives "2"; page 3 of 3 gives nothing.
            const std::optional<QString> next = number < count ? std::optional<QString>(QString::number(number + 1)) : std::nullopt;
            for (const QJsonValue &item : messages.value(QStringLiteral("matches")).toArray()) {
                if (!item.isObject())
                    continue;
                QJsonObject match = item.toObject();
                const QJsonValue channel = match.value(QStringLiteral("channel"));
                if (!channel.isObject())
                    continue;
                // A search match is reshaped into a plain message before it is read. Its channel
                // is an object, of which just the id is kept; if the id is missing, inserting the
                // undefined value removes the key.
                match.insert(QStringLiteral("channel"), channel.toObject().value(QStringLiteral("id")));
                const QString permalink = match.value(QStringLiteral("permalink")).toString();
                // The thread is taken from the link: the 10 characters of "thread_ts=" are skipped
                // and the rest of the link is the value. Without that parameter, any "thread_ts"
                // in the match is removed, so the link alone decides.
                const qsizetype thread = permalink.lastIndexOf(QLatin1String("thread_ts="));
                if (thread >= 0)
                    match.insert(QStringLiteral("thread_ts"), permalink.mid(thread + 10));
                else
                    match.remove(QStringLiteral("thread_ts"));
                match.insert(QStringLiteral("link"), match.value(QStringLiteral("permalink")));
                match.insert(QStringLiteral("team"), teamId);
                try {
                    MessageEntity message;
                    message.slackMessage = slackMessageEntityFromJson(match);
                    // Carries the next page of the search this message came from, which the single
                    // nextCursor below cannot tell apart.
                    message.pageToken = next;
                    page.messages.append(std::move(message));
                } catch (const Error &) {
                }
            }
            // A later search with a further page overwrites an earlier one's value; a search on
            // its last page leaves it as it is.
            if (next)
                page.nextCursor = next;
        }
    }
    // Further inbox pages are announced through nextCursor and the messages' pageToken, not
    // through this flag.
    page.hasMore = false;
    co_return page;
}

} // namespace quorin
