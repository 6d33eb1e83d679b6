// The inbox list controller against scripted sources with delays and failures, with a
// recorder of every list it publishes: pages in order and never a blank list, stale
// answers dropped, failures shown as failures, read marks that keep what is shown.
#include "app/features/inbox/application/inbox_list_controller.h"
#include "app/features/inbox/ui/inbox_panel.h"
#include "app/ui/loading_spinner.h"
#include "tests/features/inbox/inbox_fixtures.h"
#include "tests/support/async_test.h"

#include <QHash>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::inbox;
using namespace inbox_test;
using namespace std::chrono_literals;

namespace {

// Suspends the calling coroutine on a Qt timer, so it resumes only while the event loop runs. The
// tests drive that loop through the spin and runAsync helpers; a scripted answer can therefore
// arrive between two of a test's steps only where the test spins.
QCoro::Task<> pause(std::chrono::milliseconds delay)
{
    auto sleeping = QCoro::sleepFor(delay);
    co_await sleeping;
}

// The backend's state rows, and the local cache and suggestion table, in memory.
class ScriptedStore final : public InboxDatasource {
public:
    QCoro::Task<> cacheInboxList(InboxListEntity list, QDateTime day) override
    {
        // Keyed by the calendar date alone: the time of day is dropped, and a later list for the
        // same date replaces the earlier one. The write counter still goes up for each call, which
        // is how a test tells one write from two that left the same list.
        cache.insert(day.date(), list);
        ++cacheWrites;
        co_return;
    }
    // A day that was never cached gives a default-constructed list, not an error.
    QCoro::Task<InboxListEntity> fetchInboxList(QDateTime day) override { co_return cache.value(day.date()); }
    // The filters are ignored and all the scripted rows come back, so a test that sets rows must
    // hold only what it wants the controller to receive.
    QCoro::Task<QList<InboxConfigEntity>> fetchConfigs(std::optional<QStringList>, std::optional<QDateTime>, QString) override
    {
        auto waiting = pause(rowsDelay);
        co_await waiting;
        // Read after the wait, so the flag's value at the moment of the answer decides, not its
        // value when the request was made.
        if (failRows)
            throw std::runtime_error("state rows: 503");
        co_return rows;
    }
    QCoro::Task<> saveConfigs(QList<InboxConfigEntity> saving) override
    {
        auto waiting = pause(20ms);
        co_await waiting;
        // Recorded before the failure check: a save that throws still counts as an attempt, and
        // the read mark test relies on finding one entry after its failed save.
        saved << saving;
        if (failSave)
            throw std::runtime_error("upsert: 503");
    }
    QCoro::Task<QList<InboxSuggestionEntity>> fetchSuggestions(QList<InboxEntity> items) override
    {
        QList<InboxSuggestionEntity> found;
        for (const InboxEntity &item : items) {
            // An item without a stored suggestion adds nothing to the answer, so the result can be
            // shorter than the request. Two stored entries with the same id would both be
            // returned.
            for (const InboxSuggestionEntity &suggestion : stored) {
                if (suggestion.id == item.id)
                    found << suggestion;
            }
        }
        co_return found;
    }
    QCoro::Task<> saveSuggestions(QList<InboxSuggestionEntity> suggestions) override
    {
        // Appends without replacing, so saving an id again leaves the earlier entry in front of
        // the new one.
        stored << suggestions;
        co_return;
    }

    QHash<QDate, InboxListEntity> cache;
    int cacheWrites = 0;
    QList<InboxSuggestionEntity> stored;
    QList<InboxConfigEntity> rows;
    QList<QList<InboxConfigEntity>> saved;
    std::chrono::milliseconds rowsDelay{10ms};
    bool failRows = false;
    bool failSave = false;
};

// The language model: one suggestion per item, after a while.
class ScriptedModel final : public InboxDatasource {
public:
    QCoro::Task<QList<InboxSuggestionEntity>> fetchSuggestions(QList<InboxEntity> items) override
    {
        // Noted before any wait or failure, so tests can count requests whose answer is still held
        // back or will be an error.
        for (const InboxEntity &item : items)
            asked << item.id;
        // An empty request is answered at once, without the delay, and succeeds even when fails is
        // set.
        if (items.isEmpty())
            co_return {};
        auto waiting = pause(delay);
        co_await waiting;
        // Looks at the flag again every 10 ms, so clearing held releases the answer shortly
        // afterwards, provided the event loop is running.
        while (held) {
            auto holding = pause(10ms);
            co_await holding;
        }
        // Checked after the hold, so a test can keep the request open first and let it end in an
        // error on release.
        if (fails)
            throw std::runtime_error("responses: 500");
        QList<InboxSuggestionEntity> made;
        for (const InboxEntity &item : items) {
            InboxSuggestionEntity suggestion;
            suggestion.id = item.id;
            // The title is carried into the summary so that a test can tell which mail a
            // suggestion was made for: a mail titled News gets "About News".
            suggestion.summary = QStringLiteral("About ") + item.title;
            suggestion.reason = InboxSuggestionReason::important;
            suggestion.dateType = InboxSuggestionDateType::task;
            made << suggestion;
        }
        co_return made;
    }
    QStringList asked;
    std::chrono::milliseconds delay{30ms};
    // The answer waits while held; then it fails instead when told to.
    bool held = false;
    bool fails = false;
};

// Mail pages by day: the first page of a day, then the page its token names.
struct MailScript {
    // A page's position in the inner list is also its token: the first page is 0 and is asked for
    // without a token, the second is named "1".
    QMap<QDate, QList<QList<MailEntity>>> pages; // per day, page after page
    std::chrono::milliseconds delay{20ms};
    // Replaces the general delay for the days it lists, which lets one day's answer arrive after
    // another day's although it was asked for first.
    QMap<QDate, std::chrono::milliseconds> dayDelay;
    QList<MailInboxRequest> requests;
};

// A test scripts the store, the model and the mails first and calls start() afterwards, because
// the first load begins there. From then on it spins the event loop until a condition holds and
// compares the lists collected in published.
class InboxControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_shared<ScriptedStore>();
        model = std::make_shared<ScriptedModel>();
        feeds = std::make_shared<InboxFeeds>();
        feeds->conversations = [](QString) -> QCoro::Task<QList<MessageChannelEntity>> { co_return {}; };
        feeds->workspaceCache = [cache = membersCache()] { return cache; };
        // The request is recorded before the delay, so mails.requests shows the order of asking,
        // not of answering. The lambda reads mails through the fixture on each call, so pages
        // changed later in a test count for the next request.
        feeds->mailPages = [this](MailInboxRequest request) -> QCoro::Task<Result<MailPages>> {
            mails.requests << request;
            // A request without a start date looks up the null date. No test scripts pages for it,
            // so unless it is a search its answer holds no mails.
            const QDate day = request.after ? request.after->date() : QDate();
            auto waiting = pause(mails.dayDelay.value(day, mails.delay));
            co_await waiting;
            const QList<QList<MailEntity>> pages = mails.pages.value(day);
            int page = 0;
            // No tokens at all means the first page. Tokens that hold nothing for this account
            // mean it has no further page, and the answer is then an empty MailPages rather than
            // page 0 again.
            if (request.pageTokens) {
                const std::optional<QString> token = request.pageTokens->value(kAccount);
                if (!token)
                    co_return MailPages{};
                page = token->toInt();
            }
            MailFetchResultEntity result;
            // A search takes its mails from searchResults whatever the day or page, and no page
            // token is added to them here.
            if (!request.searchText.isEmpty()) {
                result.messages = searchResults;
            } else if (page < pages.size()) {
                // The mail is copied, so the token is set on the answer and not on the script.
                // Each mail of a page with a successor carries the successor's number: with two
                // pages, the mails of page 0 get "1" and those of page 1 get none from here.
                for (MailEntity mail : pages.at(page)) {
                    if (page + 1 < pages.size())
                        mail.pageToken = QString::number(page + 1);
                    result.messages << mail;
                }
            }
            co_return MailPages{{kAccount, result}};
        };
        std::vector<state::Override> overrides;
        overrides.push_back(inboxFeedsProvider.overrideWithValue(feeds));
        // One store object serves as both the drift and the supabase source, so its flags, delays
        // and counters apply whichever of the two the repository turns to. The model stands alone
        // behind openai.
        overrides.push_back(inboxRepositoryProvider.overrideWithValue(std::make_shared<InboxRepository>(
            QMap<DatasourceType, std::shared_ptr<InboxDatasource>>{
                {DatasourceType::drift, store}, {DatasourceType::supabase, store}, {DatasourceType::openai, model}})));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        InboxUser user;
        user.userId = QStringLiteral("u");
        user.isRealUser = true;
        user.mailAccounts = {QString::fromLatin1(kAccount), QStringLiteral("bob@example.com")};
        // The filter type none is set for Bob's account only. The test with arrived mails depends
        // on the two accounts differing here.
        user.mailFilterTypes.insert(QStringLiteral("bob@example.com"), MailInboxFilterType::none);
        container->notifier(inboxUserProvider)->setUser(user);
    }

    void TearDown() override
    {
        // The listener writes into this fixture, so the recording ends before the container it
        // listens to is taken down.
        recording.close();
        container->dispose();
    }

    // Starts the controller (and with it the load of today) and records every publish.
    std::shared_ptr<InboxListController> start()
    {
        // Empty values are skipped, so published holds real lists only and can still be empty
        // right after start().
        recording = container->listen(inboxListControllerProvider, [this](const PublishedInbox *, const PublishedInbox &list) {
            if (list)
                published << *list;
        });
        auto controller = container->notifier(inboxListControllerProvider);
        // Both delays are set after listen has created the controller but before the caller spins
        // the event loop again. The tests' short waits, such as the 200 ms of quiet in the caching
        // test, are chosen against these 30 ms.
        controller->setPageDelayForTesting(30ms);
        controller->setCacheDelayForTesting(30ms);
        return controller;
    }

    bool loaded() const
    {
        // Means finished, not succeeded: a failed load also leaves a result, with the value false.
        // A test that cares about the outcome has to read inboxFetchResultNotifier itself.
        return container->read(inboxFetchingNotifier) == false && container->read(inboxFetchResultNotifier).has_value();
    }

    static QStringList idsOf(const InboxListEntity &list)
    {
        QStringList ids;
        // Mail items are named by their message id, so tests can compare against the short ids
        // they scripted; an item without a mail falls back to its own id.
        for (const InboxEntity &item : list.inboxes)
            ids << (item.linkedMail ? item.linkedMail->messageId : item.id);
        return ids;
    }
    // Needs at least one published list. The wait conditions therefore ask loaded() or
    // published.isEmpty() first and rely on && to stop there.
    QStringList shownIds() { return idsOf(published.last()); }

    // Every publish after the first item showed keeps at least one item.
    void expectNoBlankListAfterItems() const
    {
        // Blank lists at the very start are allowed. Once a list with an item has been seen, each
        // later one must have an item too: blank, one item, one item passes, while one item,
        // blank, one item fails.
        bool seen = false;
        for (const InboxListEntity &list : published) {
            if (seen) {
                EXPECT_FALSE(list.inboxes.isEmpty()) << "a blank list was published";
            }
            seen = seen || !list.inboxes.isEmpty();
        }
    }

    // A mail's date at `time` of today here, whatever the machine's zone.
    QString today(const char *time) const
    {
        return QDateTime(QDate::currentDate(), QTime::fromString(QString::fromLatin1(time), "HH:mm"), Qt::LocalTime)
            .toString(Qt::RFC2822Date);
    }

    mail_test::SignedIn signedIn;
    std::shared_ptr<ScriptedStore> store;
    std::shared_ptr<ScriptedModel> model;
    std::shared_ptr<InboxFeeds> feeds;
    MailScript mails;
    QList<MailEntity> searchResults;
    std::unique_ptr<state::ProviderContainer> container;
    state::ProviderSubscription recording;
    // Members are destroyed in reverse order, so this list goes before recording does. Closing the
    // recording in TearDown keeps the listener from outliving the list it appends to.
    QList<InboxListEntity> published;
};

} // namespace

// The same mail, m1, is both in the cache and on the second page, and only its suggestion is
// stored beforehand. The final list must hold it once, in its place by time, and the model must be
// asked for m3 and m2 alone.
TEST_F(InboxControllerTest, ADayShowsItsCachedListThenEveryPageInOrderWithSuggestions)
{
    const QDate day = QDate::currentDate();
    mails.pages[day] = {{mail("m3", today("16:00")), mail("m2", today("14:00"))}, {mail("m1", today("10:00"))}};
    InboxEntity cached = inboxItemFromMail(mail("m1", today("10:00")), {}, "u");
    store->cache.insert(day, InboxListEntity{{cached}, {}});
    InboxSuggestionEntity known;
    known.id = cached.id;
    known.reason = InboxSuggestionReason::urgent;
    known.dateType = InboxSuggestionDateType::task;
    store->stored << known;

    const auto controller = start();
    // The load, the thinking flag and the number of items settle separately, so the wait asks for
    // all three; loaded() alone could be true while suggestions are still on their way.
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && !controller->suggestionsThinkingNotifier().value() && shownIds().size() == 3; }));
    ASSERT_GE(published.size(), 3);
    EXPECT_EQ(idsOf(published.first()), QStringList{"m1"}); // the cached day, before any service answered
    EXPECT_EQ(shownIds(), (QStringList{"m3", "m2", "m1"}));
    EXPECT_EQ(container->read(inboxFetchResultNotifier), true);
    // Two pages, two page ends.
    EXPECT_EQ(published.last().separator.size(), 2);
    // The stored suggestion is used, the others were asked once each.
    EXPECT_FALSE(model->asked.contains(cached.id));
    EXPECT_EQ(model->asked.size(), 2);
    for (const InboxEntity &item : published.last().inboxes)
        EXPECT_TRUE(item.suggestion) << qPrintable(item.id);
    // The first request and the one for token "1". The mails of the second page carry no token
    // from the script, so no third request may follow.
    EXPECT_EQ(mails.requests.size(), 2);
    EXPECT_EQ(mails.requests.last().pageTokens->value(kAccount), "1");
    expectNoBlankListAfterItems();
    // The finished day was cached for the next start.
    EXPECT_TRUE(test::spinUntil([&] { return idsOf(store->cache.value(day)) == QStringList{"m3", "m2", "m1"}; }));
}

// The mail page itself arrives; only the state rows fail. The load as a whole must then count as
// failed, with m2 left out rather than shown without its state, and loading more must report
// failure too.
TEST_F(InboxControllerTest, AFailedPageSaysSoAndKeepsTheShownList)
{
    const QDate day = QDate::currentDate();
    mails.pages[day] = {{mail("m2", today("14:00"))}};
    store->cache.insert(day, InboxListEntity{{inboxItemFromMail(mail("m1", today("10:00")), {}, "u")}, {}});
    store->failRows = true;
    const auto controller = start();
    ASSERT_TRUE(test::spinUntil([&] { return loaded(); }));
    EXPECT_EQ(container->read(inboxFetchResultNotifier), false);
    EXPECT_EQ(shownIds(), QStringList{"m1"});
    EXPECT_FALSE(test::runAsync(controller->loadMore()));
    EXPECT_FALSE(controller->suggestionsThinkingNotifier().value());
}

TEST_F(InboxControllerTest, AReadMarkShowsAtOnceKeepsThePageEndsAndAFailedSaveIsUndoneAndTold)
{
    const QDate day = QDate::currentDate();
    mails.pages[day] = {{mail("m2", today("14:00"))}, {mail("m1", today("10:00"))}};
    const auto controller = start();
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && shownIds().size() == 2; }));
    const QList<QDateTime> ends = published.last().separator;
    ASSERT_EQ(ends.size(), 2);
    std::optional<QString> told;
    auto listening = controller->stateSaveFailureNotifier().listen([&] { told = controller->stateSaveFailureNotifier().value(); });

    store->failSave = true;
    InboxConfigEntity row = *published.last().inboxes.first().config;
    row.isRead = true;
    row.inboxId = published.last().inboxes.first().id;
    // The index of the first list published by the save, used below to look at the immediate
    // change separately from the one that undoes it.
    const qsizetype before = published.size();
    test::runAsync(controller->saveItemStates({row}));
    ASSERT_GE(published.size(), before + 2);
    // At once: read, with the same page ends; after the failure: unread again, and said so.
    EXPECT_EQ(published.at(before).inboxes.first().config->isRead, true);
    EXPECT_EQ(published.at(before).separator, ends);
    // Undoing brings back the exact earlier value, which was unset and not false.
    EXPECT_EQ(published.last().inboxes.first().config->isRead, std::nullopt);
    EXPECT_EQ(published.last().separator, ends);
    EXPECT_TRUE(told.has_value());
    EXPECT_EQ(store->saved.size(), 1);

    store->failSave = false;
    test::runAsync(controller->saveItemStates({row}));
    EXPECT_EQ(published.last().inboxes.first().config->isRead, true);
    EXPECT_TRUE(published.last().inboxes.first().config->updatedAt.has_value());
    expectNoBlankListAfterItems();
}

// Today's answer takes 400 ms and yesterday's the usual 20 ms, so the request made first is
// answered last.
TEST_F(InboxControllerTest, MovingToAnotherDayDropsTheAnswerForTheDayLeft)
{
    const QDate day = QDate::currentDate();
    const QDate yesterday = day.addDays(-1);
    const auto on = [](QDate date, const char *time) {
        return QDateTime(date, QTime::fromString(QString::fromLatin1(time), "HH:mm"), Qt::LocalTime).toString(Qt::RFC2822Date);
    };
    mails.pages[day] = {{mail("today", on(day, "09:00"))}};
    mails.pages[yesterday] = {{mail("yesterday", on(yesterday, "09:00"))}};
    mails.dayDelay[day] = 400ms;
    const auto controller = start();
    // Gives the load of today time to get under way, well short of the 400 ms its mails need, so
    // that it is still open when the day changes.
    test::spin(50ms);
    test::runAsync(controller->load(false, QDateTime(yesterday, QTime(12, 0))));
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && !published.isEmpty() && shownIds() == QStringList{"yesterday"}; }));
    test::spin(600ms); // the slow answer for today has come and gone
    EXPECT_EQ(shownIds(), QStringList{"yesterday"});
    // Goes through the whole record and not just the final list, since a stale list shown briefly
    // and then replaced would be wrong as well.
    for (const InboxListEntity &list : published)
        EXPECT_FALSE(idsOf(list).contains("today"));
}

TEST_F(InboxControllerTest, ASearchStartsEmptyAndLeavingItLoadsTheDayAgain)
{
    const QDate day = QDate::currentDate();
    mails.pages[day] = {{mail("m1", today("10:00"))}};
    searchResults = {mail("found", today("08:00"))};
    const auto controller = start();
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && shownIds() == QStringList{"m1"}; }));
    controller->searchModeNotifier().setValue(true);
    // The index at which the search's own first list will land. That list must be blank, so the
    // day's items do not stand in for results.
    const qsizetype before = published.size();
    EXPECT_TRUE(test::runAsync(controller->search(QStringLiteral("invoice"))));
    EXPECT_TRUE(published.at(before).inboxes.isEmpty());
    EXPECT_EQ(shownIds(), QStringList{"found"});
    EXPECT_TRUE(controller->searchResultsReadyNotifier().value());
    EXPECT_EQ(mails.requests.last().searchText, "invoice");

    // Counted so that the day's list coming back can be told from one merely kept aside: leaving
    // the search has to send a new request, and one without search text.
    const qsizetype asked = mails.requests.size();
    test::runAsync(controller->endSearch());
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && shownIds() == QStringList{"m1"}; }));
    EXPECT_GT(mails.requests.size(), asked);
    EXPECT_TRUE(mails.requests.last().searchText.isEmpty());
    // No value at all is expected here, whereas an open search that has just been cleared holds an
    // empty text.
    EXPECT_FALSE(controller->searchText().has_value());
}

// Of the four mails only ann1 may get through: bob1 has the INBOX label but belongs to the account
// with filter none, ann-archived lacks that label, and ann-old is three days old.
TEST_F(InboxControllerTest, ArrivedMailsAreTakenEachByItsOwnAccountsFilter)
{
    const auto controller = start();
    ASSERT_TRUE(test::spinUntil([&] { return loaded(); }));
    // Bob's account takes no mail into the inbox; Ann's takes her inbox mails of the day.
    const QList<MailEntity> arrived{mail("bob1", today("11:00"), {"INBOX"}, std::nullopt, "bob@example.com"),
                                    mail("ann-archived", today("11:30"), {"CATEGORY_UPDATES"}),
                                    mail("ann1", today("12:00")),
                                    mail("ann-old", QDateTime(QDate::currentDate().addDays(-3), QTime(9, 0), Qt::LocalTime).toString(Qt::RFC2822Date))};
    controller->addIncomingMails(arrived);
    ASSERT_EQ(shownIds(), QStringList{"ann1"});
    // The same mail again keeps the state the user gave its item.
    InboxConfigEntity row = *published.last().inboxes.first().config;
    row.isRead = true;
    test::runAsync(controller->saveItemStates({row}));
    // The item is built anew from the delivered mail, which knows nothing of the read mark, so the
    // mark can only survive if the shown item's state is carried over.
    controller->addIncomingMails({mail("ann1", today("12:00"))});
    EXPECT_EQ(published.last().inboxes.first().config->isRead, true);
    controller->removeItemsForMessage(QStringLiteral("ann1"));
    EXPECT_TRUE(published.last().inboxes.isEmpty());
}

TEST_F(InboxControllerTest, ArrivedMailsStandAmongTheShownItemsNewestFirst)
{
    const QDate day = QDate::currentDate();
    mails.pages[day] = {{mail("m14", today("14:00")), mail("m10", today("10:00"))}};
    const auto controller = start();
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && shownIds() == QStringList{"m14", "m10"}; }));
    // Each batch arrives in no order; a mail as new as a shown item stands after it.
    const struct {
        QList<const char *> arrived;
        QStringList shown;
    } cases[] = {
        {{"a16"}, {"a16", "m14", "m10"}},
        {{"a08", "a12", "a17"}, {"a17", "a16", "m14", "a12", "m10", "a08"}},
        {{"b10", "b14"}, {"a17", "a16", "m14", "b14", "a12", "m10", "b10", "a08"}},
    };
    // The list is not reset between cases: each expected order includes the mails of the cases
    // before it, so the cases cannot be reordered or run singly.
    for (const auto &c : cases) {
        QList<MailEntity> arrived;
        for (const char *id : c.arrived) {
            // The id doubles as the time: skipping its letter turns "a16" into "16:00", and "b14"
            // gets the same time as m14, which is the tie the last case needs.
            const QByteArray time = QByteArray(id + 1) + ":00";
            arrived << mail(id, today(time.constData()));
        }
        controller->addIncomingMails(arrived);
        EXPECT_EQ(shownIds(), c.shown) << c.arrived.first();
    }
}

// Live changes publish the shown list without asking for its suggestions again: each item
// keeps its own, an arrived mail gets the model's answer once it comes, and a mail
// delivered again shows the suggestion known for it at once.
TEST_F(InboxControllerTest, LiveChangesKeepEveryItemsSuggestionAndAMailDeliveredAgainShowsItsOwnAtOnce)
{
    const QDate day = QDate::currentDate();
    mails.pages[day] = {{mail("m14", today("14:00")), mail("m10", today("10:00"))}};
    const auto controller = start();
    // Gives each item as its message id and summary, with "none" for a missing suggestion. It
    // reads linkedMail without a check, so it suits only lists made up entirely of mails.
    const auto summaries = [&] {
        QStringList shown;
        for (const InboxEntity &item : published.last().inboxes)
            shown << (item.linkedMail->messageId + ":" + (item.suggestion ? item.suggestion->summary.value_or("") : "none"));
        return shown;
    };
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && summaries() == QStringList{"m14:About Hello", "m10:About Hello"}; }));
    const struct {
        const char *step;
        std::function<void()> change;
        QStringList shown;
    } steps[] = {
        {"a mail arrives", [&] { controller->addIncomingMails({mail("a16", today("16:00"), {"INBOX"}, std::nullopt, kAccount, "News")}); },
         {"a16:About News", "m14:About Hello", "m10:About Hello"}},
        {"it is delivered again", [&] { controller->addIncomingMails({mail("a16", today("16:00"), {"INBOX"}, std::nullopt, kAccount, "News")}); },
         {"a16:About News", "m14:About Hello", "m10:About Hello"}},
        {"a shown mail goes", [&] { controller->removeItemsForMessage(QStringLiteral("m14")); },
         {"a16:About News", "m10:About Hello"}},
        {"a mail is starred", [&] { controller->pinInboxItems({QStringLiteral("t-m10")}); },
         {"a16:About News", "m10:About Hello"}},
    };
    // Each step works on the list the one before it left, so the second delivery of a16 finds the
    // mail already shown with its suggestion.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        const qsizetype asked = model->asked.size();
        // The model notes its requests as soon as it is called. An unchanged count after the step
        // means nothing was asked, so the list must already be right without any spinning;
        // otherwise the answer is waited for below.
        step.change();
        // At once for what is known; the model's answer for a new mail follows.
        if (model->asked.size() == asked) {
            EXPECT_EQ(summaries(), step.shown);
        }
        EXPECT_TRUE(test::spinUntil([&] { return summaries() == step.shown; })) << summaries().join(", ").toStdString();
    }
    // One request for two deliveries. The item is rebuilt here only for its id, which does not
    // depend on the subject: this mail has the default one and not News.
    EXPECT_EQ(model->asked.count(inboxItemFromMail(mail("a16", today("16:00")), {}, "u").id), 1);
    expectNoBlankListAfterItems();
}

TEST_F(InboxControllerTest, TheThinkingRowGoesWhenTheLoadsLastRequestEnds)
{
    const QDate day = QDate::currentDate();
    mails.pages[day] = {{mail("m3", today("16:00"))}, {mail("m2", today("14:00"))}, {mail("m1", today("10:00"))}};
    model->delay = 150ms;
    const auto controller = start();
    bool wasOn = false;
    // Latches any moment at which the flag was on, because it may already be off again by the time
    // the test looks.
    auto watching = controller->suggestionsThinkingNotifier().listen([&] { wasOn = wasOn || controller->suggestionsThinkingNotifier().value(); });
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && shownIds().size() == 3; }));
    EXPECT_TRUE(wasOn);
    ASSERT_TRUE(test::spinUntil([&] { return !controller->suggestionsThinkingNotifier().value(); }, 3s));
    for (const InboxEntity &item : published.last().inboxes)
        EXPECT_TRUE(item.suggestion);
}

// The panel's thinking row: while the language model holds its answer the row stands at
// its height with a turning spinner; it goes once the model answers, and once it fails.
TEST_F(InboxControllerTest, TheThinkingSpinnerShowsWhileTheModelHoldsItsAnswerAndGoesAfter)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the model fails" : "the model answers");
        const QDate day = QDate::currentDate();
        mails.pages[day] = {{mail(fails ? "f1" : "a1", today("10:00"))}};
        // Set before the load starts, so the answer cannot slip through before the panel exists
        // and is being watched.
        model->held = true;
        model->fails = fails;
        const auto controller = start();
        inbox_ui::InboxPanel panel(*container, TabType::home, {});
        panel.resize(420, 700);
        panel.show();
        ui::LoadingSpinner *spinner = panel.thinkingSpinner();
        ASSERT_TRUE(spinner);
        ASSERT_TRUE(test::spinUntil([&] { return spinner->isVisible() && panel.thinkingExtent() == 42; }, 5s))
            << "the row grows while the model holds its answer";
        EXPECT_TRUE(spinner->isSpinning());
        EXPECT_TRUE(panel.listViewport()->rect().contains(spinner->geometry())) << "the spinner stands in the row";
        // Far longer than the model's own 30 ms delay, so what keeps the row standing at this
        // point is the hold and not a slow answer.
        test::spin(200ms);
        EXPECT_TRUE(spinner->isVisible()) << "it stays while the answer is held";
        model->held = false;
        ASSERT_TRUE(test::spinUntil([&] { return !spinner->isVisible() && panel.thinkingExtent() == 0; }, 5s))
            << "the row goes when the request ends";
        EXPECT_FALSE(controller->suggestionsThinkingNotifier().value());
        recording.close();
        container->dispose();
        // Builds a new store, model and container for the next pass, with held and fails back at
        // false. After the second pass it leaves TearDown a container to dispose. The mail script
        // stays, which is why each pass assigns its day's pages anew.
        SetUp();
    }
}

TEST_F(InboxControllerTest, AStateRowFromAnotherDeviceReachesOnlyItsItem)
{
    const QDate day = QDate::currentDate();
    mails.pages[day] = {{mail("m2", today("14:00")), mail("m1", today("10:00"))}};
    const auto controller = start();
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && shownIds().size() == 2; }));
    InboxConfigEntity row = *published.last().inboxes.last().config;
    row.isDeleted = true;
    controller->applyRemoteStateRow(row);
    EXPECT_FALSE(isInboxItemDeleted(published.last().inboxes.first()));
    // The item stays in the published list and is only marked as deleted.
    EXPECT_TRUE(isInboxItemDeleted(published.last().inboxes.last()));
    EXPECT_TRUE(controller->hasDeletedItems());
}

// Read marks reach the visible list whether it is the whole list or a cut of it, and a
// burst of changes is cached once, as the last of them left the list.
TEST_F(InboxControllerTest, ReadMarksReachTheVisibleListAndABurstOfChangesIsCachedOnceWithTheLast)
{
    const auto controller = start();
    ASSERT_TRUE(test::spinUntil([&] { return loaded(); }));
    // The account's page continues below 12:00, so the other account's 09:00 item is cut.
    const QStringList unread{"INBOX", "UNREAD"};
    const QList<InboxEntity> items{inboxItemFromMail(mail("m3", today("14:00"), unread, "1"), {}, "u"),
                                   inboxItemFromMail(mail("m2", today("12:00"), unread, "1"), {}, "u"),
                                   inboxItemFromMail(mail("m1", today("09:00"), unread, std::nullopt, "bob@example.com"), {}, "u")};
    controller->setInboxList(InboxListEntity{items, {}}, std::nullopt, false, true, QDateTime::currentDateTime());
    const auto visibleIds = [&] {
        QStringList ids;
        for (const InboxEntity &item : controller->visibleItems())
            ids << item.linkedMail->messageId + (isInboxItemRead(item) ? "+read" : "");
        return ids;
    };
    ASSERT_EQ(visibleIds(), (QStringList{"m3", "m2"}));
    // Waits until the starting list itself has been cached, so that its write is not counted among
    // those of the burst.
    ASSERT_TRUE(test::spinUntil([&] { return idsOf(store->cache.value(QDate::currentDate())).size() == 3; }));
    const int writesBefore = store->cacheWrites;

    struct Step {
        int item;
        bool read;
        QStringList visible;
    };
    // The numbers index items and not the visible list. Item 2 is the one cut off, so marking it
    // leaves the visible ids as they were; the last step takes back the mark set on m2 by the
    // first.
    const QList<Step> steps{{1, true, {"m3", "m2+read"}}, {0, true, {"m3+read", "m2+read"}}, {2, true, {"m3+read", "m2+read"}},
                            {1, false, {"m3+read", "m2"}}};
    std::vector<QCoro::Task<>> saving;
    for (const Step &step : steps) {
        InboxConfigEntity row = *items.at(step.item).config;
        row.isRead = step.read;
        // The save is started but not awaited, so the visible list is compared while the store is
        // still in its 20 ms wait: the mark has to show before the save ends.
        saving.push_back(controller->saveItemStates({row}));
        EXPECT_EQ(visibleIds(), step.visible) << "after marking item " << step.item;
    }
    // The hidden item has taken its mark too, although no visible list could show it.
    EXPECT_TRUE(isInboxItemRead(published.last().inboxes.at(2)));
    ASSERT_TRUE(test::spinUntil([&] { return store->cacheWrites > writesBefore; }));
    // Quiet for several delays: no second write comes.
    EXPECT_FALSE(test::spinUntil([&] { return store->cacheWrites > writesBefore + 1; }, 200ms));
    QStringList cachedRead;
    for (const InboxEntity &item : store->cache.value(QDate::currentDate()).inboxes)
        cachedRead << item.linkedMail->messageId + (isInboxItemRead(item) ? "+read" : "");
    // The state after the fourth step: m2 was read and then unread again, so a list cached after
    // any earlier step would differ.
    EXPECT_EQ(cachedRead, (QStringList{"m3+read", "m2", "m1+read"}));
}

TEST_F(InboxControllerTest, OpeningTheSearchShowsNothingUntilTheFirstResults)
{
    const QDate day = QDate::currentDate();
    mails.pages[day] = {{mail("m1", today("10:00"))}};
    const auto controller = start();
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && shownIds() == QStringList{"m1"}; }));
    controller->searchModeNotifier().setValue(true);
    controller->clearSearchResults();
    EXPECT_TRUE(published.last().inboxes.isEmpty());
    EXPECT_EQ(controller->searchText(), QString());
    // A page of the day that arrives now is not shown in the search.
    controller->addIncomingMails({mail("m2", today("11:00"))});
    // Stands for a list of the day that is finished only after the search was opened; m3 must not
    // turn up in what is published last.
    controller->setInboxList(InboxListEntity{{inboxItemFromMail(mail("m3", today("12:00")), {}, "u")}, {}}, std::nullopt,
                             false, false, QDateTime::currentDateTime());
    EXPECT_FALSE(idsOf(published.last()).contains("m3"));
}
