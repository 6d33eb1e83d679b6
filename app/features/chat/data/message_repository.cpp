/*
 * Carries each chat data request to one source or to the remote ones together, and turns the
 * outcome into the caller's answer. Calls to a single source mostly go through the attempt
 * helpers, which catch what is thrown and differ in how they take a missing source: as a failure,
 * as a plain success or as an empty optional. Search and the non-local team load use fromEach,
 * which throws, so those two methods catch for themselves and then merge the answers in source
 * order. The methods share only the map of sources; nothing else is remembered between calls.
 */
#include "app/features/chat/data/message_repository.h"

#include "app/core/errors.h"
#include "app/core/fan_out.h"
#include "app/core/left_from_error.h"

#include <exception>
#include <vector>

namespace quorin {

namespace {

using SourcePtr = std::shared_ptr<MessageDatasource>;

// The answer of one source as a result: a thrown error, or no source at all, is a
// failure.
template<typename T, typename Call>
QCoro::Task<Result<T>> attempt(SourcePtr source, Call call)
{
    // The try covers both the call itself and the wait, so an error thrown before the source's
    // task exists ends up in the same handler as one thrown while it runs. The source pointer and
    // the callable are held by value in this coroutine, which keeps both alive while it is
    // suspended.
    try {
        if (!source)
            throw StateError(QStringLiteral("No chat data source of this kind"));
        auto running = call(*source);
        T value = co_await running;
        co_return Result<T>(std::move(value));
    } catch (...) {
        // leftFromError takes no argument and works from the exception being handled, so it has to
        // be called inside the handler.
        co_return leftFromError<T>();
    }
}

// The variant for calls without a value. Unlike attempt, it counts a missing source as success, so
// a caller cannot tell "done" from "there was no source to do it".
template<typename Call>
QCoro::Task<UnitResult> attemptUnit(SourcePtr source, Call call)
{
    try {
        if (!source)
            co_return UnitResult(Unit{});
        auto running = call(*source);
        co_await running;
        co_return UnitResult(Unit{});
    } catch (...) {
        co_return leftFromError<Unit>();
    }
}

// A missing value as the caller's answer: none, unless the operation needs one.
template<typename T>
QCoro::Task<Result<std::optional<T>>> attemptOptional(SourcePtr source,
                                                      std::function<QCoro::Task<std::optional<T>>(MessageDatasource &)> call)
{
    // The missing source is answered here, before attempt sees it, because attempt would turn it
    // into a failure.
    if (!source)
        co_return Result<std::optional<T>>(std::optional<T>());
    // The value type handed on is the optional itself, so a source that answers with no value
    // gives a success holding an empty optional, while a thrown error gives a failure.
    auto running = attempt<std::optional<T>>(std::move(source), std::move(call));
    Result<std::optional<T>> result = co_await running;
    co_return result;
}

// Runs `call` on every source at once and keeps each answer in source order; throws the
// first error once all have ended.
template<typename T, typename Call>
QCoro::Task<std::vector<T>> fromEach(std::vector<SourcePtr> sources, Call call)
{
    // Sized before any task starts and never resized, because each task holds a pointer to its own
    // slot. T must be default constructible, and bool would not work, since std::vector<bool> has
    // no addressable elements.
    std::vector<T> answers(sources.size());
    std::vector<QCoro::Task<>> running;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine, whereas captures would live in the temporary closure, which is gone
        // once this statement ends. The source is dereferenced unchecked, so the list must hold no
        // null pointers; remotes() sees to that.
        running.push_back([](SourcePtr source, Call call, T *slot) -> QCoro::Task<> {
            auto answering = call(*source);
            *slot = co_await answering;
        }(sources[i], call, &answers[i]));
    }
    // The tasks write into answers and call through their own copies of the callable, so this wait
    // must not end before the last of them has; otherwise a late answer would be written to a
    // destroyed vector.
    auto waiting = awaitAll(std::move(running));
    co_await waiting;
    co_return answers;
}

} // namespace

// Null when the kind has no entry. What that means is left to the caller: a failure in attempt, a
// success in attemptUnit, an empty optional in attemptOptional.
SourcePtr MessageRepository::source(DatasourceType kind) const
{
    // Uses find because operator[] would add an empty entry for an unknown kind and cannot be used
    // in a const method.
    const auto found = m_sources.find(kind);
    return found == m_sources.end() ? nullptr : found->second;
}

// The choice is strict: when the picked source is missing, the other one is not tried in its
// place.
SourcePtr MessageRepository::routed(bool local) const
{
    return source(local ? DatasourceType::drift : DatasourceType::slack);
}

// The order of remoteDatasourceTypes() becomes the order of the answers in fromEach, and so
// decides which source wins when results are merged.
std::vector<SourcePtr> MessageRepository::remotes() const
{
    std::vector<SourcePtr> found;
    for (DatasourceType kind : remoteDatasourceTypes()) {
        // Kinds without a source are left out, so the list may be empty but holds no null pointer.
        if (SourcePtr held = source(kind))
            found.push_back(std::move(held));
    }
    return found;
}

QCoro::Task<Result<MessageFetchResultEntity>> MessageRepository::fetchMessages(MessageChannelEntity channel,
                                                                              std::optional<QString> anchorTs, bool local,
                                                                              std::optional<QString> cursor)
{
    // Only the anchor is withheld from a local read; the cursor is passed on in both cases. The
    // source takes the cursor before the anchor, the reverse of this method's own order.
    auto fetching = attempt<MessageFetchResultEntity>(routed(local), [=](MessageDatasource &s) {
        return s.fetchMessages(channel, cursor, local ? std::nullopt : anchorTs);
    });
    Result<MessageFetchResultEntity> result = co_await fetching;
    co_return result;
}

QCoro::Task<> MessageRepository::cacheMessages(MessageChannelEntity channel, MessageFetchResultEntity page)
{
    // Without a local store this does nothing. There is no try here, so a failed write reaches
    // whoever awaits the task.
    if (SourcePtr local = source(DatasourceType::drift)) {
        auto writing = local->cacheMessages(std::move(channel), std::move(page));
        co_await writing;
    }
}

QCoro::Task<Result<MessageFetchResultEntity>> MessageRepository::fetchReplies(MessageChannelEntity channel, QString threadTs,
                                                                             bool local, std::optional<QString> cursor)
{
    // The cursor goes before the thread's timestamp in the source's call. A missing source is a
    // failure here, for the local copy as well as for Slack.
    auto fetching = attempt<MessageFetchResultEntity>(routed(local), [=](MessageDatasource &s) {
        return s.fetchReplies(channel, cursor, threadTs);
    });
    Result<MessageFetchResultEntity> result = co_await fetching;
    co_return result;
}

QCoro::Task<> MessageRepository::cacheReplies(MessageChannelEntity channel, MessageFetchResultEntity page, QString threadTs)
{
    SourcePtr local = source(DatasourceType::drift);
    if (!local)
        co_return;
    // The call is made inside the try, so an error thrown before the first suspension is dropped
    // in the same way as one from the write itself.
    try {
        auto writing = local->cacheReplies(std::move(channel), std::move(page), std::move(threadTs));
        co_await writing;
    } catch (...) {
        // A thread page that cannot be kept is shown anyway; nothing to tell anyone.
    }
}

QCoro::Task<Result<MessageFetchResultEntity>> MessageRepository::searchMessages(InboxSearch search)
{
    // fromEach throws when one source fails, so a single failing source turns the whole search
    // into a failure and the pages of the others are not returned. With no remote source the
    // search succeeds with no messages.
    try {
        auto searching = fromEach<MessageFetchResultEntity>(remotes(), [search](MessageDatasource &s) {
            return s.searchMessages(search);
        });
        const std::vector<MessageFetchResultEntity> pages = co_await searching;
        MessageFetchResultEntity joined;
        QMap<QString, std::optional<QString>> tokens;
        for (const MessageFetchResultEntity &page : pages) {
            joined.messages.append(page.messages);
            // Kept in a named map because both iterators of the loop must come from the same
            // living object. A page without tokens counts as an empty map and adds nothing.
            const QMap<QString, std::optional<QString>> more = page.nextPageTokens.value_or(QMap<QString, std::optional<QString>>());
            for (auto it = more.cbegin(); it != more.cend(); ++it)
                tokens.insert(it.key(), it.value());
        }
        // Set even when no page had tokens, so the joined page then carries an empty map and not
        // an empty optional.
        joined.nextPageTokens = tokens;
        co_return Result<MessageFetchResultEntity>(std::move(joined));
    } catch (...) {
        co_return leftFromError<MessageFetchResultEntity>();
    }
}

QCoro::Task<Result<TeamDataLoad>> MessageRepository::loadTeamData(QString userId, bool local,
                                                                  QList<MessageChannelEntity> knownConversations)
{
    // The stored workspaces come from a single source and need no merging. A missing store is a
    // failure here, as attempt reports it.
    if (local) {
        auto reading = attempt<TeamDataLoad>(source(DatasourceType::drift), [=](MessageDatasource &s) {
            return s.loadTeamData(userId, knownConversations);
        });
        Result<TeamDataLoad> result = co_await reading;
        co_return result;
    }
    try {
        auto loading = fromEach<TeamDataLoad>(remotes(), [=](MessageDatasource &s) {
            return s.loadTeamData(userId, knownConversations);
        });
        // Answers arrive in the order of remotes(), whichever source finished first, so the merge
        // below gives the same result on each run with the same answers.
        const std::vector<TeamDataLoad> answers = co_await loading;
        TeamDataLoad merged;
        for (const TeamDataLoad &answer : answers) {
            // An id is kept in teams or in failures, not in both. If the first source failed for
            // T1 and the second loaded it, T1 moves from failures to teams; in the reverse case it
            // moves back to failures.
            for (auto it = answer.teams.cbegin(); it != answer.teams.cend(); ++it) {
                merged.teams.insert(it.key(), it.value());
                merged.failures.remove(it.key());
            }
            // Runs after the loop over teams, so an id that one answer lists in both maps ends up
            // as a failure.
            for (auto it = answer.failures.cbegin(); it != answer.failures.cend(); ++it) {
                merged.failures.insert(it.key(), it.value());
                merged.teams.remove(it.key());
            }
        }
        co_return Result<TeamDataLoad>(std::move(merged));
    } catch (...) {
        co_return leftFromError<TeamDataLoad>();
    }
}

QCoro::Task<> MessageRepository::cacheTeamData(TeamDataToCache data)
{
    // A missing store skips the write; an error from an existing one is passed on to the caller.
    if (SourcePtr local = source(DatasourceType::drift)) {
        auto writing = local->cacheTeamData(std::move(data));
        co_await writing;
    }
}

namespace {

// The saves of workspace lists: a failure is filed and goes no further.
template<typename Call>
QCoro::Task<> saveAndFile(SourcePtr local, Call call)
{
    if (!local)
        co_return;
    auto saving = attemptUnit(std::move(local), std::move(call));
    // The outcome has been dealt with inside attemptUnit by the time it arrives, so it is dropped
    // and the awaiting save method ends normally either way.
    const UnitResult result = co_await saving;
    Q_UNUSED(result);
}

} // namespace

QCoro::Task<Result<std::optional<QList<MessageEmojiEntity>>>> MessageRepository::fetchEmojis(QStringList names, bool local,
                                                                                          QString teamId)
{
    // A missing source gives a success with an empty optional, where fetchMessages would give a
    // failure. Callers must therefore check the optional as well as the result. fetchGroups and
    // fetchMembers answer in the same way.
    auto fetching = attemptOptional<QList<MessageEmojiEntity>>(routed(local), [=](MessageDatasource &s) {
        return s.fetchEmojis(names, teamId);
    });
    Result<std::optional<QList<MessageEmojiEntity>>> result = co_await fetching;
    co_return result;
}

QCoro::Task<> MessageRepository::saveEmojis(QList<MessageEmojiEntity> emojis, QString teamId)
{
    // The list and the id are captured by value, so they stay valid for as long as the helper
    // holds the callable, across its suspensions.
    auto saving = saveAndFile(source(DatasourceType::drift), [=](MessageDatasource &s) { return s.saveEmojis(emojis, teamId); });
    co_await saving;
}

QCoro::Task<Result<std::optional<QList<MessageGroupEntity>>>> MessageRepository::fetchGroups(bool local, QStringList ids,
                                                                                          QString teamId)
{
    auto fetching = attemptOptional<QList<MessageGroupEntity>>(routed(local), [=](MessageDatasource &s) {
        return s.fetchGroups(ids, teamId);
    });
    Result<std::optional<QList<MessageGroupEntity>>> result = co_await fetching;
    co_return result;
}

QCoro::Task<> MessageRepository::saveGroups(QList<MessageGroupEntity> groups, QString teamId)
{
    auto saving = saveAndFile(source(DatasourceType::drift), [=](MessageDatasource &s) { return s.saveGroups(groups, teamId); });
    co_await saving;
}

QCoro::Task<Result<std::optional<QList<MessageMemberEntity>>>> MessageRepository::fetchMembers(bool local, QString teamId,
                                                                                            QStringList ids)
{
    // The source takes the workspace id before the member ids, unlike the emoji and group calls,
    // where the id comes last.
    auto fetching = attemptOptional<QList<MessageMemberEntity>>(routed(local), [=](MessageDatasource &s) {
        return s.fetchMembers(teamId, ids);
    });
    Result<std::optional<QList<MessageMemberEntity>>> result = co_await fetching;
    co_return result;
}

QCoro::Task<> MessageRepository::saveMembers(QList<MessageMemberEntity> members, QString teamId)
{
    auto saving = saveAndFile(source(DatasourceType::drift), [=](MessageDatasource &s) { return s.saveMembers(members, teamId); });
    co_await saving;
}

QCoro::Task<Result<std::optional<QList<MessageEmojiEntity>>>> MessageRepository::loadCachedEmojis(QString teamId)
{
    // Asks the local store whatever else is configured; there is no fall back to Slack. The two
    // cached searches below work the same way.
    auto reading = attemptOptional<QList<MessageEmojiEntity>>(source(DatasourceType::drift), [=](MessageDatasource &s) {
        return s.loadCachedEmojis(teamId);
    });
    Result<std::optional<QList<MessageEmojiEntity>>> result = co_await reading;
    co_return result;
}

QCoro::Task<Result<std::optional<QList<MessageMemberEntity>>>> MessageRepository::loadCachedMembers(QString query, QString teamId)
{
    auto reading = attemptOptional<QList<MessageMemberEntity>>(source(DatasourceType::drift), [=](MessageDatasource &s) {
        return s.loadCachedMembers(query, teamId);
    });
    Result<std::optional<QList<MessageMemberEntity>>> result = co_await reading;
    co_return result;
}

QCoro::Task<Result<std::optional<QList<MessageGroupEntity>>>> MessageRepository::loadCachedGroups(QString query, QString teamId)
{
    auto reading = attemptOptional<QList<MessageGroupEntity>>(source(DatasourceType::drift), [=](MessageDatasource &s) {
        return s.loadCachedGroups(query, teamId);
    });
    Result<std::optional<QList<MessageGroupEntity>>> result = co_await reading;
    co_return result;
}

QCoro::Task<UnitResult> MessageRepository::storeDraft(ChatDraftEntity draft)
{
    // With no local store this reports success although nothing is kept, because attemptUnit takes
    // a missing source as done.
    auto storing = attemptUnit(source(DatasourceType::drift), [=](MessageDatasource &s) { return s.storeDraft(draft); });
    UnitResult result = co_await storing;
    co_return result;
}

QCoro::Task<Result<std::optional<ChatDraftEntity>>> MessageRepository::loadDraft(QString channelId, QString teamId,
                                                                                std::optional<QString> threadId)
{
    auto reading = attemptOptional<ChatDraftEntity>(source(DatasourceType::drift), [=](MessageDatasource &s) {
        // The source expects the workspace id before the channel id, the reverse of this method's
        // parameters. Both are QString, so the compiler would not notice a swap.
        return s.loadDraft(teamId, channelId, threadId);
    });
    Result<std::optional<ChatDraftEntity>> result = co_await reading;
    co_return result;
}

QCoro::Task<> MessageRepository::connectRealtime(QString userId)
{
    // Does not pass through an attempt helper, so a failure is thrown to the caller and not
    // returned as a result.
    auto connecting = writeToRemotes(m_sources, [userId](const SourcePtr &s) { return s->connectRealtime(userId); });
    co_await connecting;
}

QCoro::Task<Result<QByteArray>> MessageRepository::downloadFile(QString url, QString teamId)
{
    // There is no local variant: without a Slack source the download is a failure.
    auto downloading = attempt<QByteArray>(source(DatasourceType::slack), [=](MessageDatasource &s) {
        return s.downloadFile(url, teamId);
    });
    Result<QByteArray> result = co_await downloading;
    co_return result;
}

QCoro::Task<Result<SlackUploadedFile>> MessageRepository::uploadFile(QString fileName, QByteArray content, QString teamId)
{
    // This lambda is itself a coroutine and reads its captures after suspending. That works
    // because attempt keeps the callable in its own frame until the answer is in.
    auto uploading = attempt<SlackUploadedFile>(source(DatasourceType::slack), [=](MessageDatasource &s) -> QCoro::Task<SlackUploadedFile> {
        auto running = s.uploadFile(fileName, content, teamId);
        const std::optional<SlackUploadedFile> uploaded = co_await running;
        // An empty optional means the source refused the file without throwing. Throwing here lets
        // attempt turn it into a failure like any other, so a successful result holds an uploaded
        // file.
        if (!uploaded)
            throw Error(QStringLiteral("The upload of ") + fileName + QStringLiteral(" was not accepted"));
        co_return *uploaded;
    });
    Result<SlackUploadedFile> result = co_await uploading;
    co_return result;
}

QCoro::Task<Result<std::optional<MessageEntity>>> MessageRepository::postMessage(MessageChannelEntity channel, bool edit,
                                                                                MessageEntity message,
                                                                                std::optional<QString> threadTs)
{
    // A missing Slack source and a source that returns no message look alike to the caller: a
    // success with an empty optional.
    auto posting = attemptOptional<MessageEntity>(source(DatasourceType::slack), [=](MessageDatasource &s) {
        return s.postMessage(channel, edit, message, threadTs);
    });
    Result<std::optional<MessageEntity>> result = co_await posting;
    co_return result;
}

QCoro::Task<Result<QList<MessageFileEntity>>> MessageRepository::sendFiles(QString channelId, QList<SlackUploadedFile> files,
                                                                          MessageEntity message, QString teamId,
                                                                          std::optional<QString> threadTs)
{
    SourcePtr slack = source(DatasourceType::slack);
    // Answered before attempt is reached, since attempt would make a missing source a failure;
    // here it is a success with an empty list.
    if (!slack)
        co_return Result<QList<MessageFileEntity>>(QList<MessageFileEntity>());
    auto sharing = attempt<QList<MessageFileEntity>>(slack, [=](MessageDatasource &s) {
        return s.sendFiles(channelId, files, message, teamId, threadTs);
    });
    Result<QList<MessageFileEntity>> result = co_await sharing;
    co_return result;
}

QCoro::Task<Result<bool>> MessageRepository::deleteMessage(QString channelId, QString ts, QString teamId)
{
    // The bool is the source's own answer, so there are three outcomes: success with true, success
    // with false, and a failure when the source threw or is missing. The two reaction calls below
    // follow the same pattern.
    auto deleting = attempt<bool>(source(DatasourceType::slack), [=](MessageDatasource &s) {
        return s.deleteMessage(channelId, ts, teamId);
    });
    Result<bool> result = co_await deleting;
    co_return result;
}

QCoro::Task<Result<bool>> MessageRepository::addReactionRemote(QString channelId, QString name, QString ts, QString teamId)
{
    auto adding = attempt<bool>(source(DatasourceType::slack), [=](MessageDatasource &s) {
        return s.addReaction(channelId, name, ts, teamId);
    });
    Result<bool> result = co_await adding;
    co_return result;
}

QCoro::Task<Result<bool>> MessageRepository::removeReactionRemote(QString channelId, QString name, QString ts, QString teamId)
{
    auto removing = attempt<bool>(source(DatasourceType::slack), [=](MessageDatasource &s) {
        return s.removeReaction(channelId, name, ts, teamId);
    });
    Result<bool> result = co_await removing;
    co_return result;
}

QCoro::Task<UnitResult> MessageRepository::markRead(QString channelId, QString readTs, QString teamId, QString userId)
{
    // Succeeds without doing anything when there is no Slack source.
    auto marking = attemptUnit(source(DatasourceType::slack), [=](MessageDatasource &s) {
        return s.markRead(channelId, readTs, teamId, userId);
    });
    UnitResult result = co_await marking;
    co_return result;
}

QCoro::Task<Result<SlackAccount>> MessageRepository::connectAccount(DatasourceType kind)
{
    // The caller picks the kind, and one without a source gives a failure.
    auto connecting = attempt<SlackAccount>(source(kind), [](MessageDatasource &s) { return s.connectAccount(); });
    Result<SlackAccount> result = co_await connecting;
    co_return result;
}

} // namespace quorin
