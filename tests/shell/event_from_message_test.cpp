// An event made from a chat message in the create popups of the running program: the
// event popup side and the event editor side are both told whether the message was
// posted in a channel, which their save hands on for the report of the creation.

#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/features/calendar/editor/dialog/event_editor.h"
#include "app/features/calendar/editor/dialog/event_editor_controller.h"
#include "app/features/calendar/editor/event/event_popup.h"
#include "app/features/calendar/editor/event/event_popup_model.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/task/ui/task_popup_sides.h"
#include "tests/support/async_test.h"
#include "tests/support/program_services.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

#include <memory>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

class EventFromMessage : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousRoot = AssetBundle::instance().root();
        AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
        desktop::setExecutablePath(QStringLiteral("/bin/true"));
        signedInNotifier().setValue(false);
        gate = test::startProgram(window, plugins, owner, modules);
        ASSERT_TRUE(test::spinUntil([&] { return test::runningContainer(gate) != nullptr; }, 20s));
        providers = &test::runningContainer(gate)->providers();
    }
    void TearDown() override
    {
        while (window.routes().size() > 1)
            window.pop();
        delete gate;
        test::restoreProgramServices(previousRoot);
    }

    test::TempHome home;
    QString previousRoot;
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = nullptr;
    state::ProviderContainer *providers = nullptr;
};

// The settings of a create popup's side opened on a chat message in the chat tab.
template<typename Settings>
Settings fromMessage(bool channel)
{
    LinkedMessageEntity message;
    message.teamId = QStringLiteral("T01");
    message.channelId = channel ? QStringLiteral("C0PLAN") : QStringLiteral("D0BOB");
    message.messageId = QStringLiteral("1700000000.000100");
    message.userName = QStringLiteral("Bob");
    message.channelName = channel ? QStringLiteral("planning") : QStringLiteral("Bob");
    message.date = QDateTime::currentDateTime().addDays(-1);
    message.isChannel = channel;
    message.isDm = !channel;
    Settings settings;
    settings.tabType = TabType::messages;
    settings.sourceType = CalendarTaskEditSourceType::message;
    settings.linkedMessage = message;
    return settings;
}

} // namespace

// Both sides of the create popups, each with a message posted in a channel and one sent
// directly: the side knows which it was, for the report of the event's creation.
TEST_F(EventFromMessage, BothSidesKnowWhetherTheMessageWasPostedInAChannel)
{
    const std::shared_ptr<task::TaskPopupSides> sides = providers->read(task::taskPopupSidesProvider);
    ASSERT_TRUE(sides->eventPopup.makePopup && sides->eventEditor.makeEditor);
    const QDateTime start(QDate::currentDate().addDays(1), QTime(10, 0));
    for (const bool channel : {true, false}) {
        task::EventDraftFields draft;
        draft.title = QStringLiteral("Plan with Bob");
        draft.start = start;
        draft.end = start.addSecs(1800);
        std::unique_ptr<QWidget> popupWidget(
            sides->eventPopup.makePopup(draft, fromMessage<task::EventPopupSettings>(channel)));
        auto *popup = qobject_cast<event_popup::EventPopup *>(popupWidget.get());
        ASSERT_TRUE(popup) << channel;
        EXPECT_TRUE(popup->model()->inputs().linkedMessage.isValid()) << channel;
        EXPECT_EQ(popup->model()->inputs().linkedMessageIsChannel, channel);

        task::EventEditorFields fields{draft.title, draft.description, draft.start, draft.end, false, std::nullopt};
        std::unique_ptr<QWidget> editorWidget(
            sides->eventEditor.makeEditor(fields, fromMessage<task::EventEditorSettings>(channel)));
        auto *editor = qobject_cast<event_editor::EventEditor *>(editorWidget.get());
        ASSERT_TRUE(editor) << channel;
        EXPECT_TRUE(editor->controller()->inputs().linkedMessage.isValid()) << channel;
        EXPECT_EQ(editor->controller()->inputs().linkedMessageIsChannel, channel);
    }
}
