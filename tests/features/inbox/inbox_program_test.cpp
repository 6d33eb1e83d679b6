// The inbox of the signed-out program: the demonstration mails and messages of the day
// become items with the suggestions the sample asset holds, kept in the one session store.
#include "app/core/asset_bundle.h"
#include "app/features/calendar/application/event_changes.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/inbox/application/inbox_list_controller.h"
#include "app/features/inbox/application/sample_inbox.h"
#include "app/features/task/application/task_actions.h"
#include "app/root/splash_gate.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/demo_clock.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::inbox;
using namespace std::chrono_literals;

namespace {

QStringList sampleSuggestionIds()
{
    QFile file(test::buildPath("QUORIN_SOURCE_ASSETS_DIR") + QStringLiteral("/assets/mock/suggestions.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList ids;
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array())
        ids << value.toObject().value("id").toString();
    return ids;
}

// The signed-out program, started, its demonstration pinned to a full day.
class InboxProgram : public ::testing::Test {
protected:
    test::PinnedDemoDay demoDay;
    test::TempHome home;
    test::SourceTreeProgram surroundings;
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);
};

} // namespace

TEST_F(InboxProgram, TheSignedOutInboxShowsTheDemoDayWithItsSuggestions)
{
    ASSERT_TRUE(test::spinUntil([&] { return test::runningContainer(gate) != nullptr; }, 20s))
        << qPrintable(gate->splash()->failureText());
    state::ProviderContainer &providers = test::runningContainer(gate)->providers();

    // The module keeps the controller: its load has started with the program.
    const auto inbox = providers.notifierIfExists(inboxListControllerProvider);
    ASSERT_TRUE(inbox);
    const auto published = [&] { return inbox->inboxes(); };
    const auto withSuggestions = [&] {
        return std::count_if(published().cbegin(), published().cend(), [](const InboxEntity &item) { return item.suggestion != nullptr; });
    };
    ASSERT_TRUE(test::spinUntil([&] { return providers.read(inboxFetchResultNotifier) == true && withSuggestions() > 0; }, 20s))
        << published().size() << " items";
    EXPECT_FALSE(inbox->isRealUser());
    bool mailSeen = false;
    bool chatSeen = false;
    for (const InboxEntity &item : published()) {
        mailSeen = mailSeen || item.linkedMail.has_value();
        chatSeen = chatSeen || item.linkedMessage.has_value();
        EXPECT_EQ(item.config->isRead, std::nullopt) << "a sample item starts untouched";
        EXPECT_EQ(item.config->updatedAt, std::nullopt);
    }
    EXPECT_TRUE(mailSeen);
    EXPECT_TRUE(chatSeen);
    // Nothing of the demonstration is kept on disk.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("inbox_list"))));

    // Every sample suggestion belongs to an item of one of the demo's days, and its date
    // moved with it: ASAP stays ASAP.
    QSet<QString> itemIds;
    const QDateTime today = QDateTime::currentDateTime();
    for (int back = 0; back < 5; ++back) {
        test::runAsync(inbox->load(false, today.addDays(-back)), 20s);
        ASSERT_TRUE(test::spinUntil([&] { return providers.read(inboxFetchResultNotifier) == true; }, 10s));
        for (const InboxEntity &item : published())
            itemIds.insert(item.id);
    }
    for (const QString &id : sampleSuggestionIds())
        EXPECT_TRUE(itemIds.contains(id)) << qPrintable(id);
    for (const SharedSuggestion &suggestion : inbox->suggestions()) {
        if (suggestion->isAsap.value_or(false) && suggestion->targetDate) {
            EXPECT_TRUE(isAsapTargetDate(*suggestion->targetDate)) << qPrintable(suggestion->id);
        }
    }

    // Loading the day again does not grow the workspace's member list.
    const qsizetype members = providers.read(chatWorkspaceCacheProvider)->members().size();
    EXPECT_GT(members, 0);
    test::runAsync(inbox->load(false, today), 20s);
    test::runAsync(inbox->load(false, today), 20s);
    EXPECT_EQ(providers.read(chatWorkspaceCacheProvider)->members().size(), members);
    EXPECT_FALSE(published().isEmpty());
}

// A task made from a listed mail shows on the mail's tile, follows the event it became
// when that event changes, and goes when it is deleted or its event is.
TEST_F(InboxProgram, ATaskMadeFromAMailFollowsItsEventAndLeavesTheTileWhenDeleted)
{
    ASSERT_TRUE(test::spinUntil([&] { return test::runningContainer(gate) != nullptr; }, 20s))
        << qPrintable(gate->splash()->failureText());
    state::ProviderContainer &providers = test::runningContainer(gate)->providers();
    const auto inbox = providers.notifierIfExists(inboxListControllerProvider);
    ASSERT_TRUE(inbox);
    const auto firstMail = [&]() -> const InboxEntity * {
        for (const InboxEntity &item : inbox->visibleItems()) {
            if (item.linkedMail)
                return &item;
        }
        return nullptr;
    };
    ASSERT_TRUE(test::spinUntil([&] { return providers.read(inboxFetchResultNotifier) == true && firstMail(); }, 20s));
    const QString itemId = firstMail()->id;
    const auto tilesTasks = [&] { return inbox->linkedTaskMapNotifier().value().value(itemId); };

    TaskEntity task;
    task.id = QStringLiteral("task-from-mail");
    task.title = QStringLiteral("Answer the figures");
    task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(QList<LinkedMailEntity>{*firstMail()->linkedMail});
    task.linkedEvent = std::make_shared<const LinkedEvent>(
        LinkedEvent{QJsonObject{{"calendarType", "google"}, {"googleEvent", QJsonObject{{"id", "ev-figures"}, {"summary", "Figures"}}}}});
    TaskActions actions(providers);
    test::runAsync(actions.createTask(CalendarTaskEditSourceType::fab, TabType::inbox, task), 10s);
    ASSERT_EQ(tilesTasks().size(), 1);
    EXPECT_EQ(tilesTasks().first().id, task.id);

    // The calendar tells of a change to the event: the tile's task carries the new event.
    EventEntity moved;
    moved.calendarType = CalendarEntityType::google;
    moved.googleEvent = GoogleEvent::fromJson(QJsonObject{{"id", "ev-figures"}, {"summary", "Figures, moved"}});
    providers.read(inboxEventNoticesProvider)->updateInboxLinkedEvent(moved);
    ASSERT_EQ(tilesTasks().size(), 1);
    EXPECT_EQ(tilesTasks().first().linkedEvent->json.value("googleEvent").toObject().value("summary").toString(),
              QStringLiteral("Figures, moved"));

    test::runAsync(actions.deleteTask(CalendarTaskEditSourceType::fab, TabType::inbox, task), 10s);
    EXPECT_TRUE(tilesTasks().isEmpty());

    // Made again, then its event deleted in the calendar: the task leaves the tile.
    test::runAsync(actions.createTask(CalendarTaskEditSourceType::fab, TabType::inbox, task), 10s);
    ASSERT_EQ(tilesTasks().size(), 1);
    providers.read(inboxEventNoticesProvider)->removeInboxLinkedEvent(moved);
    EXPECT_TRUE(tilesTasks().isEmpty());
}
