// The inbox's list work at the size of a full day of a busy user: 5,000 mails and 5,000
// Slack messages with 2,000 suggestions built into one ordered, deduplicated, visible list;
// a live update, a read mark and a filter change on it; and the day's cache JSON. Each
// beside the plainest way to do the same work (a struct, a sort, a hash), as a ratio.
#include "host/system_time_zone.h"
#include "app/core/flags/app_flags.h"
#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_workspace_entities.h"
#include "app/features/inbox/application/inbox_items.h"
#include "app/features/inbox/application/inbox_list_controller.h"
#include "bench/bench_ratio_reporter.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

using namespace quorin;
using namespace quorin::inbox;

namespace {

constexpr int kMails = 5000;
constexpr int kMessages = 5000;
// makeSuggestions reads every second entry of the mail list, so twice this number must not exceed
// that list's length: the last index is 3,998 of 5,050 entries.
constexpr int kSuggestions = 2000;
const QDateTime kDay(QDate(2025, 9, 9), QTime(0, 0), Qt::UTC);

// Returns 5,050 entries for 5,000 different mails, since 50 are appended twice. Dates rise with i:
// the last mail lies 4999 * 17 = 84,983 seconds into the day, still below 86,400, so the list runs
// oldest first and the newest-first sort has to turn it round.
QList<MailEntity> makeMails()
{
    QList<MailEntity> mails;
    mails.reserve(kMails);
    for (int i = 0; i < kMails; ++i) {
        GmailMessage message;
        message.id = QStringLiteral("m%1").arg(i);
        message.threadId = QStringLiteral("t%1").arg(i);
        // Two mails in three are unread; those whose number divides by three are marked important
        // instead.
        message.labelIds = QStringList{QStringLiteral("INBOX"), i % 3 ? QStringLiteral("UNREAD") : QStringLiteral("IMPORTANT")};
        message.snippet = QStringLiteral("Could you look at the figures for project %1 before Friday?").arg(i);
        GmailMessagePart payload;
        payload.headers = QList<GmailMessagePartHeader>{
            {QStringLiteral("Subject"), QStringLiteral("Figures for project %1").arg(i)},
            {QStringLiteral("From"), QStringLiteral("Bo %1 <bo%1@example.com>").arg(i)},
            {QStringLiteral("Date"), kDay.addSecs(i * 17 % 86400).toString(Qt::RFC2822Date)}};
        message.payload = payload;
        MailEntity mail = MailEntity::google(i % 2 ? QStringLiteral("a@example.com") : QStringLiteral("b@example.com"),
                                             std::make_shared<const GmailMessage>(message));
        // Every hundredth mail is delivered twice, as two pages that overlap would.
        mails << mail;
        if (i % 100 == 0)
            mails << mail;
    }
    return mails;
}

struct Chat {
    QList<MessageEntity> messages;
    QList<MessageChannelEntity> channels;
    // Held by shared pointer, so copies of a Chat refer to one cache.
    std::shared_ptr<ChatWorkspaceCache> cache = std::make_shared<ChatWorkspaceCache>();
};

Chat makeChat()
{
    Chat chat;
    for (int c = 0; c < 20; ++c) {
        MessageChannelEntity channel;
        // Even channel numbers are direct messages and odd ones are channels, so both kinds take
        // part in building items.
        channel.slackChannel = slackMessageChannelEntityFromJson(
            QJsonObject{{"id", QStringLiteral("C%1").arg(c)}, {"is_im", c % 2 == 0}, {"is_channel", c % 2 == 1}});
        channel.teamId = QStringLiteral("T1");
        channel.meId = QStringLiteral("UME");
        chat.channels << channel;
    }
    QList<MessageMemberEntity> members;
    for (int u = 0; u < 50; ++u)
        members << MessageMemberEntity{slackMessageMemberEntityFromJson(
            QJsonObject{{"id", QStringLiteral("U%1").arg(u)}, {"name", QStringLiteral("member%1").arg(u)}})};
    chat.cache->appendMembers(members);
    for (int i = 0; i < kMessages; ++i) {
        MessageEntity message;
        // The time offset works out as 13 * i + i = 14 * i seconds, because 13 * i stays below
        // 86,400 for these counts; message 10 comes 140 seconds after midnight. The timestamps are
        // therefore distinct, and no two messages share a channel and ts. The text mentions UME,
        // the same id the channels carry as meId.
        message.slackMessage = slackMessageEntityFromJson(QJsonObject{
            {"type", "message"}, {"user", QStringLiteral("U%1").arg(i % 50)},
            {"text", QStringLiteral("<@UME> can you check build %1?").arg(i)}, {"team", "T1"},
            {"channel", QStringLiteral("C%1").arg(i % 20)},
            {"ts", QStringLiteral("%1.000100").arg(kDay.toSecsSinceEpoch() + i * 13 % 86400 + i)}});
        chat.messages << message;
    }
    return chat;
}

QList<SharedSuggestion> makeSuggestions(const QList<MailEntity> &mails)
{
    QList<SharedSuggestion> suggestions;
    for (int i = 0; i < kSuggestions; ++i) {
        InboxSuggestionEntity suggestion;
        // The two copies of a repeated mail stand side by side, so just one of them has an even
        // index. The 2,000 suggestions therefore belong to 2,000 different mails.
        suggestion.id = mailItemId(mails.at(i * 2));
        suggestion.reason = InboxSuggestionReason::important;
        suggestion.dateType = InboxSuggestionDateType::task;
        suggestions << std::make_shared<const InboxSuggestionEntity>(suggestion);
    }
    return suggestions;
}

const QList<MailEntity> &mailsFixture()
{
    // Built on the first call and kept for the whole run, so the benchmarks share the same data
    // and may hold pointers into it.
    static const QList<MailEntity> mails = makeMails();
    return mails;
}
const Chat &chatFixture()
{
    static const Chat chat = makeChat();
    return chat;
}
const QList<SharedSuggestion> &suggestionsFixture()
{
    static const QList<SharedSuggestion> suggestions = makeSuggestions(mailsFixture());
    return suggestions;
}

// Runs the full chain: mails and messages become items, duplicates go, the list is ordered,
// suggestions are attached by item id, and the visible part is returned. BM_InboxDayBuilt times
// this whole function, while other callers use it as set-up.
QList<InboxEntity> buildDay()
{
    QList<InboxEntity> built;
    built.reserve(mailsFixture().size() + chatFixture().messages.size());
    for (const MailEntity &mail : mailsFixture())
        built << inboxItemFromMail(mail, {}, QStringLiteral("u"));
    const Chat &chat = chatFixture();
    for (const MessageEntity &message : chat.messages) {
        // The conversion may yield no item for a message; such messages are left out.
        if (auto item = inboxItemFromChatMessage(message, {}, QStringLiteral("u"), chat.channels, *chat.cache))
            built << std::move(*item);
    }
    QList<InboxEntity> items = dedupedNewestFirst(std::move(built));
    // Hashing the suggestions by id makes attaching them one lookup per item instead of a search
    // through 2,000 entries. Items without a suggestion get a null pointer from value().
    QHash<QString, SharedSuggestion> byId;
    for (const SharedSuggestion &suggestion : suggestionsFixture())
        byId.insert(suggestion->id, suggestion);
    for (InboxEntity &item : items)
        item.suggestion = byId.value(item.id);
    return visibleInboxItems(items, false);
}

void BM_InboxDayBuilt(benchmark::State &state)
{
    // The fixtures are created on first use, so they are touched here to keep their construction
    // out of the first timed iteration.
    mailsFixture();
    chatFixture();
    suggestionsFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildDay());
}
BENCHMARK(BM_InboxDayBuilt)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The plain way: one small struct per mail and message, a hash for duplicates and
// suggestions, one sort.
struct PlainItem {
    QString id;
    // The key finds duplicates, while the id is what suggestions are looked up by; the two are
    // spelled differently.
    QString key;
    qint64 date = 0;
    // Not owned: it points at an entity that the static suggestion fixture keeps alive.
    const InboxSuggestionEntity *suggestion = nullptr;
};
void BM_PlainDayBuilt(benchmark::State &state)
{
    const QList<MailEntity> &mails = mailsFixture();
    const Chat &chat = chatFixture();
    // This hash is filled once, before the loop, whereas buildDay fills its own on every call.
    std::unordered_map<QString, const InboxSuggestionEntity *> suggestions;
    for (const SharedSuggestion &suggestion : suggestionsFixture())
        suggestions.emplace(suggestion->id, suggestion.get());
    for (auto _ : state) {
        std::vector<PlainItem> items;
        items.reserve(mails.size() + chat.messages.size());
        // One set serves both sources: mail keys look like "m5" and message keys like "C5:"
        // followed by a timestamp, so they cannot clash.
        QSet<QString> seen;
        for (const MailEntity &mail : mails) {
            const QString key = mail.gmailMessage->id.value();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            // Suggestions carry ids made by mailItemId, so this text must be spelled the same way
            // for the lookup below to find them.
            items.push_back({QStringLiteral("mail_google_") + mail.hostEmail + u'_' + key, key,
                             mail.receivedAt().value_or(QDateTime()).toMSecsSinceEpoch(), nullptr});
        }
        for (const MessageEntity &message : chat.messages) {
            const QString key = *message.slackMessage.channel + u':' + *message.slackMessage.ts;
            if (seen.contains(key))
                continue;
            seen.insert(key);
            // The team is written out because makeChat puts T1 on every message. The ts is in
            // seconds and becomes whole milliseconds, the unit of the mail dates:
            // "1757376000.000100" gives 1757376000000.
            items.push_back({QStringLiteral("message_slack_T1_") + key, key,
                             qint64(message.slackMessage.ts->toDouble() * 1000), nullptr});
        }
        for (PlainItem &item : items) {
            const auto found = suggestions.find(item.id);
            item.suggestion = found == suggestions.end() ? nullptr : found->second;
        }
        // Newest first; the stable sort keeps items of equal date in the order they were added,
        // mails before messages.
        std::stable_sort(items.begin(), items.end(), [](const PlainItem &a, const PlainItem &b) { return a.date > b.date; });
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_PlainDayBuilt)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The controller with a day of 10,000 items published, its saves answered at once.
class InstantStore final : public InboxDatasource {
public:
    QCoro::Task<> saveConfigs(QList<InboxConfigEntity>) override { co_return; }
};

struct PublishedDay {
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<InboxListController> controller;
};

// One container and controller serve the read mark, live mail and filter benchmarks. Their changes
// stay in it, so a later benchmark starts from the list as the earlier ones left it.
PublishedDay &publishedDay()
{
    static PublishedDay day = [] {
        PublishedDay made;
        std::vector<state::Override> overrides;
        auto feeds = std::make_shared<InboxFeeds>();
        overrides.push_back(inboxFeedsProvider.overrideWithValue(feeds));
        // Both kinds of data source get a store that finishes at once, so the figures hold the
        // controller's work and no storage time.
        overrides.push_back(inboxRepositoryProvider.overrideWithValue(std::make_shared<InboxRepository>(
            QMap<DatasourceType, std::shared_ptr<InboxDatasource>>{{DatasourceType::supabase, std::make_shared<InstantStore>()},
                                                                   {DatasourceType::drift, std::make_shared<InstantStore>()}})));
        made.container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        InboxUser user;
        user.userId = QStringLiteral("u");
        user.isRealUser = true;
        // No local record: the controller's own load stays out of the figures.
        user.hasLocalPrefs = false;
        user.mailAccounts = {QStringLiteral("a@example.com"), QStringLiteral("b@example.com")};
        // The user is set before the controller is first requested, and events posted by then are
        // handled before the day is published.
        made.container->notifier(inboxUserProvider)->setUser(user);
        made.controller = made.container->notifier(inboxListControllerProvider);
        QCoreApplication::processEvents();
        const QList<InboxEntity> items = buildDay();
        // The first item's date is passed along, so the built day must not be empty.
        made.controller->setInboxList(InboxListEntity{items, {kDay.addSecs(3600)}}, std::nullopt, false, true,
                                      inboxItemDate(items.first()));
        return made;
    }();
    return day;
}

void BM_InboxReadMark(benchmark::State &state)
{
    PublishedDay &day = publishedDay();
    // A copy taken once, so the rows picked below come from the same list however often the
    // controller's own list changes.
    const QList<InboxEntity> items = day.controller->inboxes();
    int n = 0;
    for (auto _ : state) {
        // n grows while the row is picked, so the next line already sees the new value: item 0 is
        // marked unread, item 1 read, and so on. After the last item the walk starts again at the
        // first.
        InboxConfigEntity row = *items.at(n++ % items.size()).config;
        row.isRead = n % 2 == 0;
        // The returned task is held but not awaited; the time covers what the call does before it
        // returns.
        auto saving = day.controller->saveItemStates({row});
        benchmark::DoNotOptimize(saving);
    }
}
BENCHMARK(BM_InboxReadMark)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_InboxLiveMail(benchmark::State &state)
{
    PublishedDay &day = publishedDay();
    const QList<InboxEntity> items = day.controller->inboxes();
    const QDateTime shownDay = day.controller->selectedDate();
    int n = 0;
    for (auto _ : state) {
        GmailMessage message;
        // Fifty ids take turns: the first fifty mails are new, and from the 51st on a known id
        // arrives again. This bounds the number of different mails however many iterations the
        // library chooses.
        message.id = QStringLiteral("live%1").arg(n % 50);
        message.threadId = message.id;
        message.labelIds = QStringList{QStringLiteral("INBOX")};
        GmailMessagePart payload;
        // The same n sets the id above and the date here, and grows only now. Mail 50 is "live0"
        // once more, dated 50 seconds later than its first arrival.
        payload.headers = QList<GmailMessagePartHeader>{{QStringLiteral("Subject"), QStringLiteral("Arrived")},
                                                        {QStringLiteral("Date"), shownDay.addSecs(n++ % 3600).toString(Qt::RFC2822Date)}};
        message.payload = payload;
        day.controller->addIncomingMails({MailEntity::google(QStringLiteral("a@example.com"), std::make_shared<const GmailMessage>(message))});
    }
}
BENCHMARK(BM_InboxLiveMail)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_InboxFilterChange(benchmark::State &state)
{
    PublishedDay &day = publishedDay();
    int n = 0;
    for (auto _ : state) {
        const QList<InboxEntity> &visible = day.controller->visibleItems();
        // Pointers into the controller's list avoid copying items. They hold because nothing
        // changes that list within an iteration.
        QList<const InboxEntity *> shown;
        shown.reserve(visible.size());
        // The filters take turns, so the reported time is an average over the five. The cast
        // relies on the enum's values being 0 to 4.
        const InboxFilterType filter = static_cast<InboxFilterType>(n++ % 5);
        for (const InboxEntity &item : visible) {
            const bool deleted = isInboxItemDeleted(item);
            bool take = false;
            switch (filter) {
            // Deleted items are excluded from the first four filters and appear under the last one
            // alone.
            case InboxFilterType::all: take = !deleted; break;
            case InboxFilterType::unread: take = !deleted && !isInboxItemRead(item); break;
            case InboxFilterType::chat: take = !deleted && item.linkedMessage.has_value(); break;
            case InboxFilterType::mail: take = !deleted && item.linkedMail.has_value(); break;
            case InboxFilterType::deleted: take = deleted; break;
            }
            if (take)
                shown << &item;
        }
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_InboxFilterChange)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The plain change: one field of one struct in a list of 10,000, and a copy of the list.
void BM_PlainChange(benchmark::State &state)
{
    std::vector<PlainItem> items(kMails + kMessages);
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = {QStringLiteral("id%1").arg(i), QString(), qint64(i), nullptr};
    int n = 0;
    for (auto _ : state) {
        // The vector copy visits 10,000 structs, but their strings share their text by reference
        // count, so no characters are copied. Changing the copy leaves the original as it was for
        // the next iteration.
        std::vector<PlainItem> copy = items;
        copy[size_t(n++) % copy.size()].date += 1;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_PlainChange)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A day's cache: 2,000 items written as JSON text and read back.
QList<InboxEntity> cacheDay()
{
    QList<InboxEntity> items = buildDay();
    // Cuts the list after its first 2,000 items, so the day must hold at least that many; resize
    // would otherwise fill up with empty ones.
    items.resize(2000);
    return items;
}
void BM_InboxDayCacheJson(benchmark::State &state)
{
    const InboxListEntity list{cacheDay(), {kDay}};
    for (auto _ : state) {
        // Written and read as the local cache does.
        const QByteArray text = list.toJsonText();
        benchmark::DoNotOptimize(InboxListEntity::fromJsonText(text));
    }
}
BENCHMARK(BM_InboxDayCacheJson)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The plain way: the same JSON text decoded and encoded by Qt alone.
void BM_PlainDayCacheJson(benchmark::State &state)
{
    const InboxListEntity list{cacheDay(), {kDay}};
    // The text is made by the same call that the benchmark above times, so Qt parses the same
    // JSON, but no inbox entities are built from it.
    const QByteArray text = list.toJsonText();
    for (auto _ : state) {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(document.toJson(QJsonDocument::Compact));
    }
}
BENCHMARK(BM_PlainDayCacheJson)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    host::readSystemTimeZoneOnce(); // as the program does
    QCoreApplication application(argc, argv);
    // Set before the benchmarks run, since the shared day and its controller are created during
    // the run, at the first benchmark that asks for them.
    signedInNotifier().setValue(true);
    // Each figure and its plain counterpart in interleaved repetitions, so that both meet
    // the same load; the medians are compared.
    MedianReporter reporter;
    const double loadBefore = runInterleaved(argc, argv, reporter);
    // MinTime(1.0) adds this suffix to a benchmark's name, so the two must change together;
    // otherwise the medians are not found under these names.
    const auto timeOf = [&](const std::string &name) { return reporter.realMedian(name + "/min_time:1.000"); };
    std::printf("\nmedians of interleaved runs, load average %.2f before, %.2f after\n", loadBefore, oneMinuteLoad());
    // Prints nothing unless both times are positive, so a benchmark left out by a filter gives no
    // line and the ratio never divides by zero. A time of 12 ms against a limit of 30 shows as
    // 0.40 of it.
    const auto line = [](const char *what, double time, double limit, double plain) {
        if (time > 0 && plain > 0)
            std::printf("%s: %.3f ms (limit %.0f ms, %.2f of it); plain %.3f ms, ratio %.2f\n", what, time, limit, time / limit,
                        plain, time / plain);
    };
    // The same plain figure stands beside the read mark, the arrived mail and the filter change.
    const double plainChange = timeOf("BM_PlainChange");
    line("5,000 mails + 5,000 messages + 2,000 suggestions built, deduplicated, sorted, cut", timeOf("BM_InboxDayBuilt"), 30,
         timeOf("BM_PlainDayBuilt"));
    line("read mark on 10,000 items", timeOf("BM_InboxReadMark"), 16, plainChange);
    line("arrived mail into 10,000 items", timeOf("BM_InboxLiveMail"), 16, plainChange);
    line("filter change over 10,000 items", timeOf("BM_InboxFilterChange"), 16, plainChange);
    line("a day's cache JSON (2,000 items) written and read", timeOf("BM_InboxDayCacheJson"), 50, timeOf("BM_PlainDayCacheJson"));
    benchmark::Shutdown();
    return 0;
}
