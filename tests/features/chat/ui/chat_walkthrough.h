#pragma once

// What the chat walk-throughs share: the started program on its messages tab, clicks on
// painted rows, what the history shows and pictures of each step.

#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/ui/channel/channel_history_list.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/sidebar/chat_tab_screen.h"
#include "app/features/chat/ui/sidebar/conversation_sidebar.h"
#include "app/root/splash_gate.h"
#include "app/shell/update_gate.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace quorin::chat_walkthrough {

using namespace std::chrono_literals;

inline void closeStartGates(ui::RootHost &window)
{
    for (ui::Route *route : window.routes().mid(1)) {
        if (!route->isClosed())
            route->close();
    }
    QCoreApplication::processEvents();
}

// Pictures of each step go to QUORIN_WALKTHROUGH_DIR when it is set.
inline void grabStep(ui::RootHost &window, const QString &name)
{
    test::spin(150ms);
    const QString dir = qEnvironmentVariable("QUORIN_WALKTHROUGH_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline void click(QWidget *widget, const QRect &rect)
{
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseMove(widget, rect.center());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, rect.center());
}

// A key pressed where the keyboard is now (the window when nothing has the focus).
inline void pressKey(ui::RootHost &window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(target, key, modifiers);
}

// The pointer on the message, once the history has settled where it shows it.
inline void hoverMessage(chat_ui::ChannelHistoryList *history, const QString &ts)
{
    ASSERT_TRUE(test::spinUntil([&] {
        history->scrollToMessage(ts);
        history->viewport()->repaint();
        // From elsewhere first: a pointer already where the message now stands moves nowhere.
        const QRect rect = history->messageRect(ts);
        QTest::mouseMove(history->viewport(), rect.center() + QPoint(0, rect.height() / 4));
        QTest::mouseMove(history->viewport(), rect.center());
        const std::optional<MessageEntity> hovered = history->hoveredMessage();
        return hovered && hovered->slackMessage.ts == ts;
    }, std::chrono::seconds(5))) << qPrintable(ts);
}

// Presses the hover bar's `action` of the message.
inline void clickHoverAction(chat_ui::ChannelHistoryList *list, const QString &ts, const char *action)
{
    ASSERT_NO_FATAL_FAILURE(hoverMessage(list, ts));
    list->viewport()->repaint();
    click(list->viewport(), list->hoverActionRect(ts, QString::fromLatin1(action)));
}

inline QStringList shownTexts(chat_ui::ChannelHistoryList *list)
{
    QStringList texts;
    for (const chat_ui::HistoryEntry &entry : list->entries()) {
        if (entry.kind == chat_ui::HistoryEntry::Kind::message)
            texts << entry.message.slackMessage.text.value_or(QString());
    }
    return texts;
}

inline std::optional<MessageEntity> shownMessage(chat_ui::ChannelHistoryList *list, const QString &textStart)
{
    for (const chat_ui::HistoryEntry &entry : list->entries()) {
        if (entry.kind == chat_ui::HistoryEntry::Kind::message
            && entry.message.slackMessage.text.value_or(QString()).startsWith(textStart))
            return entry.message;
    }
    return std::nullopt;
}

// Clicks a conversation of the sidebar and waits for its history.
inline chat_ui::ChatChannelView *openConversation(chat_ui::ChatTabScreen *screen, const QString &id)
{
    chat_ui::ConversationList *conversations = screen->sidebar()->list();
    click(conversations->viewport(), conversations->rowRect(id));
    chat_ui::ChatChannelView *view = nullptr;
    const bool shown = test::spinUntil([&] {
        view = screen->channelView();
        return view && view->isVisible() && view->conversation().slackChannel->id == id
               && !shownTexts(view->history()).isEmpty();
    }, 10s);
    return shown ? view : nullptr;
}

// The program started signed out in a temporary home, the start gates closed.
struct StartedProgram {
    test::TempHome home;
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = nullptr;
    chat_ui::ChatTabScreen *screen = nullptr;

    void start()
    {
        gate = test::startProgram(window, plugins, owner, modules);
        window.resize(1280, 760);
        ASSERT_TRUE(test::spinUntil([&] { return test::runningContainer(gate) != nullptr; }, 30s))
            << qPrintable(gate->splash()->failureText());
        test::spin(300ms);
        closeStartGates(window);
        QApplication::setActiveWindow(&window);
    }

    // Ctrl+4: the messages tab, once the sample workspace's conversations are listed.
    void openMessagesTab()
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, Qt::Key_4, Qt::ControlModifier);
        ASSERT_TRUE(test::spinUntil([&] {
            const auto screens = window.findChildren<chat_ui::ChatTabScreen *>();
            screen = screens.isEmpty() ? nullptr : screens.first();
            return screen && screen->isVisible() && screen->sidebar()->list()->lists().dms.size() == 2;
        }, 20s));
    }

    startup::AppContainer *container() const { return test::runningContainer(gate); }
};

class ChatWalkthrough : public ::testing::Test {
private:
    test::SourceTreeProgram m_surroundings;
};

} // namespace quorin::chat_walkthrough
