#pragma once

// The started signed-out program at its mail tab, as a person meets it: the start gates
// closed as a click beside them would, then Control+3.

#include "app/features/mail/data/demo_mail_data.h"
#include "app/features/mail/ui/details/mail_details_screen.h"
#include "app/features/mail/ui/tab/mail_label_sidebar.h"
#include "app/features/mail/ui/tab/mail_list_screen.h"
#include "app/features/mail/ui/tab/mail_tab_screen.h"
#include "app/root/splash_gate.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/snack.h"
#include "app/ui/tab_sidebar.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"
#include "engine/plugin_registrar.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/stored_calendar_home.h"
#include "tests/support/stored_pref_record.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <vector>

namespace mail_test {

// The record of a signed-in user with a Gmail and an Outlook account connected, their
// tokens "ya29.first" and "EwB.first" good for another hour (what the peers are given).
inline void storeGmailAndOutlookAccounts(const QString &gmailAccount, const QString &outlookAccount)
{
    quorin::integrations::resetCredentialsCache();
    quorin::OAuthEntity outlook = quorin::test::storedGoogleCalendarAccount(outlookAccount);
    outlook.type = quorin::OAuthType::microsoft;
    outlook.accessToken = quorin::integrations::TokenRecord{QStringLiteral("Bearer"), QStringLiteral("EwB.first"),
                                                            QDateTime::currentDateTimeUtc().addSecs(3600)}
                              .toJson();
    quorin::LocalPrefEntity stored;
    stored.mailOAuths = QList<quorin::OAuthEntity>{quorin::test::storedGoogleCalendarAccount(gmailAccount), outlook};
    quorin::test::storePrefRecord(stored);
}

struct SignedOutMailProgram {
    quorin::test::TempHome home;
    quorin::test::SourceTreeProgram surroundings;
    quorin::ui::RootHost window;
    quorin::engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<quorin::startup::AppModule> modules;
    quorin::root::SplashGate *gate = nullptr;

    // The mail tab once its list holds more than `rows` mails; none when it never did.
    quorin::mail_ui::MailTabScreen *openMailTab(qsizetype rows = 0)
    {
        using namespace std::chrono_literals;
        gate = quorin::test::startProgram(window, plugins, owner, modules);
        window.resize(1500, 900);
        if (!quorin::test::spinUntil([&] { return quorin::test::runningContainer(gate) && !window.findChildren<quorin::mail_ui::MailTabScreen *>().isEmpty(); },
                             20s))
            return nullptr;
        quorin::test::spin(300ms);
        for (quorin::ui::Route *route : window.routes().mid(1)) {
            if (!route->isClosed())
                route->close();
        }
        QCoreApplication::processEvents();
        QTest::keyClick(QApplication::activeWindow() ? QApplication::activeWindow() : &window, Qt::Key_3, Qt::ControlModifier);
        quorin::mail_ui::MailTabScreen *tab = window.findChildren<quorin::mail_ui::MailTabScreen *>().first();
        if (!quorin::test::spinUntil([&] { return tab->isVisible() && tab->listScreen() && tab->listScreen()->rows().size() > rows; }, 10s))
            return nullptr;
        return tab;
    }
};

// Steps of a person in the started program (in a namespace of their own: test files of
// one unity build use mail_test whole).
namespace steps {

// A press and release at the centre of a widget.
inline void clickOn(QWidget *widget)
{
    if (widget)
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A key to the focused widget, or to the active window.
inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (!target)
        target = quorin::ui::UiGlobals::rootHost();
    if (target)
        QTest::keyClick(target, key, modifiers);
}

// The centre of a mail row in the list's viewport (row 0 of the view is the
// multi-select pseudo item).
inline QPoint mailRowCentre(quorin::mail_ui::MailListScreen *list, int row)
{
    quorin::ui::KeyedListArea *area = list->listView()->listArea();
    const double top = area->rowTop(row + 1) * quorin::ui::px(1) - area->verticalScrollBar()->value();
    const double height = area->rowHeight(row + 1) * quorin::ui::px(1);
    return QPoint(area->viewport()->width() / 2, int(top + height / 2));
}

inline void clickRow(quorin::mail_ui::MailListScreen *list, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(list->listView()->listArea()->viewport(), Qt::LeftButton, modifiers, mailRowCentre(list, row));
}

// A right click on a row: its context menu once shown, none when it never was.
inline QMenu *openRowMenu(quorin::mail_ui::MailListScreen *list, int row)
{
    using namespace std::chrono_literals;
    QWidget *viewport = list->listView()->listArea()->viewport();
    QContextMenuEvent click(QContextMenuEvent::Mouse, mailRowCentre(list, row), viewport->mapToGlobal(mailRowCentre(list, row)));
    QApplication::sendEvent(viewport, &click);
    if (!quorin::test::spinUntil([&] { return list->contextMenu() && list->contextMenu()->isVisible(); }, 5s))
        return nullptr;
    return list->contextMenu();
}

// The menu's item titles in order, an empty title for each separator.
inline QStringList menuTitles(QMenu *menu)
{
    QStringList titles;
    for (QAction *action : menu->actions())
        titles << (action->isSeparator() ? QString() : action->text());
    return titles;
}

inline void chooseMenuItem(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
}

// The mail details pane shown now, if any.
inline quorin::mail_ui::MailDetailsScreen *shownDetails(quorin::ui::RootHost &window)
{
    for (auto *screen : window.findChildren<quorin::mail_ui::MailDetailsScreen *>()) {
        if (screen->isVisible())
            return screen;
    }
    return nullptr;
}

// The first action button of the visible snack with this message.
inline quorin::ui::QuorinButton *snackAction(quorin::ui::RootHost &window, const QString &message)
{
    for (quorin::ui::SnackEntry *entry : window.findChildren<quorin::ui::SnackEntry *>()) {
        if (entry->isVisible() && entry->snack().message.plainText() == message && !entry->actionButtons().isEmpty())
            return entry->actionButtons().first();
    }
    return nullptr;
}

// A click where the widget is shown in the window: whatever of the window stands on top
// there takes it (the widget itself when it stands on a layer of its own).
inline void clickWhereShown(quorin::ui::RootHost &window, QWidget *widget)
{
    const QPoint at = widget->mapTo(&window, widget->rect().center());
    if (QWidget *top = window.childAt(at))
        QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(&window, at));
    else
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The sidebar entry of an account's label opened (the account's group first); with no
// account, the common entry of all accounts (under "More" for some).
inline bool openAccountLabel(quorin::mail_ui::MailTabScreen *tab, const QString &account, const QString &label)
{
    using namespace std::chrono_literals;
    // The sidebar is rebuilt as the labels come in: looked up at each use.
    const auto button = [&](const QString &key) { return tab->sidebar()->sidebar()->buttonFor(key); };
    const QString group = account.isEmpty() ? QStringLiteral("More") : account;
    const QString key = account + label;
    const auto shown = [&] { return button(key) && button(key)->isVisible(); };
    const auto sidebar = [&] { return tab->sidebar()->sidebar(); };
    const auto opened = [&] {
        return tab->listScreen() && tab->listScreen()->labelId() == label
            && tab->listScreen()->accountEmail() == (account.isEmpty() ? std::nullopt : std::optional<QString>(account));
    };
    // Tried again when a click went nowhere: on a loaded machine (the whole suite at once) a tip
    // may open as a popup that takes the click, or the sidebar is rebuilt under it as the labels
    // come in. The group is clicked open only when it is shut (a click would shut an open one).
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        if (!shown() && quorin::test::spinUntil([&] { return button(group) != nullptr; }, 10s)
            && !sidebar()->isExpanded(group))
            clickOn(button(group));
        if (!quorin::test::spinUntil(shown, 10s))
            continue;
        clickOn(button(key));
        if (quorin::test::spinUntil(opened, 5s)) {
            quorin::test::spin(300ms);
            return true;
        }
    }
    return false;
}

// The subjects of the list's rows, in order.
inline QStringList listedSubjects(quorin::mail_ui::MailListScreen *list)
{
    QStringList subjects;
    for (const quorin::MailEntity &mail : list->rows())
        subjects << mail.subject().value_or(QString());
    return subjects;
}

// The first row whose subject holds `part`; -1 when none does.
inline int rowWithSubject(quorin::mail_ui::MailListScreen *list, const QString &part)
{
    const QStringList subjects = listedSubjects(list);
    for (int i = 0; i < subjects.size(); ++i) {
        if (subjects.at(i).contains(part))
            return i;
    }
    return -1;
}

// The window saved under $QUORIN_WALKTHROUGH_DIR as `name`.png, when that is set.
inline void grabStep(quorin::ui::RootHost &window, const QString &name)
{
    using namespace std::chrono_literals;
    quorin::test::spin(200ms);
    const QString dir = qEnvironmentVariable("QUORIN_WALKTHROUGH_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // The window, with the menus open over it (windows of their own) drawn where they stand.
    QPixmap shot = window.grab();
    QPainter painter(&shot);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != &window && top->isVisible() && top->windowType() == Qt::Popup)
            painter.drawPixmap(window.mapFromGlobal(top->mapToGlobal(QPoint(0, 0))), top->grab());
    }
    painter.end();
    shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace steps

} // namespace mail_test
