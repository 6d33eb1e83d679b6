#include "app/core/flags/shell_notifiers.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/editor/event/event_popup.h"
#include "app/features/calendar/editor/fields/event_time_row.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/view/calendar_pane.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/inbox/application/inbox_items.h"
#include "app/features/inbox/ui/inbox_header.h"
#include "app/features/inbox/ui/inbox_item_tile.h"
#include "app/ui/ui_metrics.h"
#include "app/features/inbox/ui/inbox_panel.h"
#include "app/features/inbox/ui/linked_tasks_card.h"
#include "app/features/mail/ui/details/mail_details_screen.h"
#include "app/features/task/ui/create_event_or_task_popup.h"
#include "app/features/task/ui/linked_items.h"
#include "app/features/task/ui/task_detail_popup.h"
#include "app/root/splash_gate.h"
#include "app/features/inbox/ui/scaled_draggable.h"
#include "app/ui/date_picker_field.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_tip.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/snack.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/demo_clock.h"
#include "tests/support/inbox_panel_probe.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::inbox;
using namespace std::chrono_literals;

namespace {

using Panel = inbox_ui::InboxPanel;

// The start gates (the sign-in prompt, the web runtime notice) stand over the tab in a
// headless run: they are closed as a click beside them would, so each picture shows the step.
void closeStartGates(ui::RootHost &window)
{
    for (ui::Route *route : window.routes().mid(1)) {
        const bool ours = route->findChild<task::CreateEventOrTaskPopup *>() || route->findChild<QMenu *>()
            || route->findChild<ui::OptionList *>() || route->findChild<ui::DatePickerField *>();
        if (!ours && !route->isClosed())
            route->close();
    }
    QCoreApplication::processEvents();
}

void grabStep(ui::RootHost &window, const QString &name)
{
    test::spin(150ms);
    const QString dir = qEnvironmentVariable("QUORIN_WALKTHROUGH_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The whole program started in a fresh home, its window at a desktop size.
struct StartedProgram {
    test::PinnedDemoDay demoDay;
    test::TempHome home;
    test::SourceTreeProgram surroundings;
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);

    StartedProgram() { window.resize(1400, 900); }
};

// The Home tab's calendar pane once it has loaded; null when it does not within 10 s.
calendar_view::CalendarPane *loadedHomePane(ui::RootHost &window)
{
    calendar_view::CalendarPane *pane = nullptr;
    for (auto *each : window.findChildren<calendar_view::CalendarPane *>()) {
        if (each->tab() == TabType::home && each->isVisible())
            pane = each;
    }
    if (!pane || !test::spinUntil([&] { return pane->view() != nullptr && pane->isLoaded(); }, 10s))
        return nullptr;
    return pane;
}

Panel *homePanel(ui::RootHost &window)
{
    for (Panel *panel : window.findChildren<Panel *>()) {
        if (panel->tab() == TabType::home && panel->isVisible())
            return panel;
    }
    return nullptr;
}

int itemRows(Panel *panel)
{
    int count = 0;
    for (const Panel::Row &row : panel->rows())
        count += row.kind == Panel::Row::Kind::item ? 1 : 0;
    return count;
}

// The first row showing an item of this kind (mail or chat), or -1.
int firstRowOf(Panel *panel, bool chat, Panel::Row::Kind kind = Panel::Row::Kind::item)
{
    for (int i = 0; i < panel->rows().size(); ++i) {
        const Panel::Row &row = panel->rows()[i];
        if (row.kind != kind)
            continue;
        const InboxEntity &item = panel->navigationList()[row.navigationIndex];
        if (chat ? item.linkedMessage.has_value() : item.linkedMail.has_value())
            return i;
    }
    return -1;
}

// The Home tab's panel once it lists a mail and a chat item, the start gates closed; null
// when it does not within 30 s.
Panel *panelWithMailAndChat(StartedProgram &program)
{
    Panel *panel = nullptr;
    if (!test::spinUntil([&] {
            panel = test::runningContainer(program.gate) ? homePanel(program.window) : nullptr;
            return panel && firstRowOf(panel, false) >= 0 && firstRowOf(panel, true) >= 0;
        }, 30s))
        return nullptr;
    closeStartGates(program.window);
    return panel;
}

void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QTest::keyClick(target, k, modifiers);
}

// A key with Control held down, pressed and released as a person does.
void controlKey(Qt::Key k)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QTest::keyPress(target, Qt::Key_Control);
    QTest::keyClick(target, k, Qt::ControlModifier);
    QTest::keyRelease(target, Qt::Key_Control);
}

void clickRow(Panel *panel, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QRect rect = panel->rowRect(row);
    QTest::mouseClick(panel->listViewport(), Qt::LeftButton, modifiers, rect.center());
}

// The row of the suggestion of the item with `key`, or -1.
int suggestionRowOfKey(Panel *panel, const QString &key)
{
    for (int i = 0; i < panel->rows().size(); ++i) {
        if (panel->rows()[i].kind == Panel::Row::Kind::suggestion && panel->rows()[i].key == key)
            return i;
    }
    return -1;
}

// A click on one chip of the suggestion of the item with `key`.
void clickSuggestionChip(Panel *panel, const QString &key, inbox_ui::InboxChip::Kind kind)
{
    const int at = suggestionRowOfKey(panel, key);
    const QRect chip = at >= 0 ? panel->chipRect(at, kind) : QRect();
    ASSERT_FALSE(chip.isEmpty());
    QTest::mouseClick(panel->listViewport(), Qt::LeftButton, Qt::NoModifier, chip.center());
}

std::optional<InboxEntity> listed(const std::shared_ptr<InboxListController> &list, const QString &id)
{
    for (const InboxEntity &item : list->visibleItems()) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

// Escape, then whatever popup stays open is closed: the main screen alone is left.
void closePopups(ui::RootHost &window)
{
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    test::spinUntil([&] { return window.routes().size() == 1; }, 3s);
    while (window.routes().size() > 1)
        window.routes().last()->close();
    QCoreApplication::processEvents();
}

task::CreateEventOrTaskPopup *createPopup(ui::RootHost &window)
{
    const auto popups = window.findChildren<task::CreateEventOrTaskPopup *>();
    for (auto *popup : popups) {
        if (popup->isVisible())
            return popup;
    }
    return nullptr;
}

// How far from the left edge of `view` the first painted text of `label`'s line lies, in
// pixels of the grabbed view; -1 when the line shows nothing.
int textInsetIn(QWidget *view, QWidget *label)
{
    const QImage image = view->grab().toImage();
    const QRect band = QRect(label->mapTo(view, QPoint(0, 0)), label->size()).intersected(image.rect());
    if (band.isEmpty())
        return -1;
    const QColor background = image.pixelColor(image.width() - 2, band.center().y());
    for (int x = 0; x < image.width(); ++x) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const QColor ink = image.pixelColor(x, y);
            const int difference = std::abs(ink.red() - background.red()) + std::abs(ink.green() - background.green())
                + std::abs(ink.blue() - background.blue());
            if (difference > 120)
                return x;
        }
    }
    return -1;
}

} // namespace

// A new user, signed out, on the Home tab: the demonstration day grouped under its
// time-of-day headers, moved through with the keyboard, a mail's and a conversation's
// quick view, marking read and unread, the chips, the suggestion filter and search.
TEST(InboxWalkthrough, ANewUserReadsTheDemoDayWithKeysMenusChipsAndSearch)
{
    StartedProgram program;
    ui::RootHost &window = program.window;
    root::SplashGate *gate = program.gate;
    Panel *panel = panelWithMailAndChat(program);
    ASSERT_TRUE(panel) << qPrintable(gate->splash()->failureText());
    state::ProviderContainer &providers = test::runningContainer(gate)->providers();
    const std::shared_ptr<InboxListController> list = providers.notifier(inboxListControllerProvider);

    // 1. Today's demo items with their section headers, mails and conversations.
    const auto headers = std::count_if(panel->rows().begin(), panel->rows().end(),
                                       [](const Panel::Row &row) { return row.kind == Panel::Row::Kind::header; });
    EXPECT_GT(headers, 0);
    ASSERT_GE(firstRowOf(panel, false), 0) << "a mail item";
    ASSERT_GE(firstRowOf(panel, true), 0) << "a chat item";
    EXPECT_FALSE(panel->suggestionItems().isEmpty()) << "the sample suggestions stand above the day";
    EXPECT_EQ(panel->header()->dayLabel(), QStringLiteral("Today"));
    grabStep(window, QStringLiteral("01-home-inbox"));

    // 2. Down selects the first entry and marks it read; a second Down the next one.
    panel->listViewport()->setFocus();
    key(Qt::Key_Down);
    ASSERT_TRUE(panel->selectedItem());
    EXPECT_EQ(inboxItemKey(*panel->selectedItem()), inboxItemKey(panel->navigationList()[0]));
    const QString first = panel->selectedItem()->id;
    key(Qt::Key_Down);
    ASSERT_TRUE(panel->selectedItem());
    EXPECT_EQ(inboxItemKey(*panel->selectedItem()), inboxItemKey(panel->navigationList()[1]));
    ASSERT_TRUE(test::spinUntil([&] {
        const auto item = listed(list, first);
        return item && item->config && item->config->isRead == true;
    }, 5s)) << "passing an item marks it read";
    key(Qt::Key_Up);
    EXPECT_EQ(inboxItemKey(*panel->selectedItem()), inboxItemKey(panel->navigationList()[0]));

    // 3. A click on a mail row opens its thread in the quick view half a second later.
    const int mailRow = firstRowOf(panel, false);
    const InboxEntity mailItem = panel->navigationList()[panel->rows()[mailRow].navigationIndex];
    clickRow(panel, mailRow);
    ASSERT_TRUE(test::spinUntil([&] { return panel->quickView() != nullptr; }, 5s));
    EXPECT_EQ(panel->quickView()->objectName(), QStringLiteral("inboxMailQuickView"));
    EXPECT_EQ(panel->selectedItem()->id, mailItem.id);
    grabStep(window, QStringLiteral("02-mail-quick-view"));
    // Escape closes the quick view; a second Escape clears the selection.
    key(Qt::Key_Escape);
    EXPECT_EQ(panel->quickView(), nullptr);
    EXPECT_TRUE(panel->selectedItem());
    key(Qt::Key_Escape);
    EXPECT_FALSE(panel->selectedItem());
    EXPECT_EQ(panel->selectionCounter(), 0);

    // 4. A chat row opens its conversation.
    const int chatRow = firstRowOf(panel, true);
    clickRow(panel, chatRow);
    ASSERT_TRUE(test::spinUntil([&] { return panel->quickView() != nullptr; }, 5s));
    EXPECT_EQ(panel->quickView()->objectName(), QStringLiteral("inboxChatQuickView"));
    grabStep(window, QStringLiteral("03-chat-quick-view"));
    // Clicking the open row again closes the view and keeps the item selected.
    clickRow(panel, firstRowOf(panel, true));
    EXPECT_EQ(panel->quickView(), nullptr);
    ASSERT_TRUE(panel->selectedItem());
    const QString chatId = panel->selectedItem()->id;

    // 5. The right-click menu of the read chat row marks it unread again.
    key(Qt::Key_Escape);
    {
        const QRect rect = panel->rowRect(firstRowOf(panel, true));
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, rect.center(), panel->listViewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(panel->listViewport(), &menuEvent);
    }
    ASSERT_TRUE(panel->rowMenu());
    const QList<QAction *> actions = panel->rowMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Unread"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Delete"));
    grabStep(window, QStringLiteral("04-row-menu"));
    actions[0]->trigger();
    ASSERT_TRUE(test::spinUntil([&] {
        const auto item = listed(list, chatId);
        return item && item->config && item->config->isRead == false;
    }, 5s));

    // 6. The Mail chip keeps mail items only; Show all brings the rest back.
    const auto chip = [&](const QString &label) -> ui::QuorinButton * {
        for (ui::QuorinButton *each : panel->filterChips()) {
            if (each->objectName() == QStringLiteral("inboxFilterChip_") + label)
                return each;
        }
        return nullptr;
    };
    ASSERT_TRUE(chip(QStringLiteral("Mail")));
    QTest::mouseClick(chip(QStringLiteral("Mail")), Qt::LeftButton);
    EXPECT_EQ(panel->itemFilter(), InboxFilterType::mail);
    EXPECT_EQ(firstRowOf(panel, true), -1);
    EXPECT_GE(firstRowOf(panel, false), 0);
    grabStep(window, QStringLiteral("05-mail-chip"));
    QTest::mouseClick(chip(QStringLiteral("Show all")), Qt::LeftButton);
    EXPECT_GE(firstRowOf(panel, true), 0);

    // 6b. Control+Delete deletes the selected mail; under the Deleted chip, restoring the
    // only deleted item clears the selection and the chips return to Show all.
    const int deleteRow = firstRowOf(panel, false);
    const QString deletedId = panel->navigationList()[panel->rows()[deleteRow].navigationIndex].id;
    clickRow(panel, deleteRow);
    ASSERT_EQ(panel->selectedItem()->id, deletedId);
    controlKey(Qt::Key_Delete);
    ASSERT_TRUE(test::spinUntil([&] {
        const auto item = listed(list, deletedId);
        return item && isInboxItemDeleted(*item) && chip(QStringLiteral("Deleted"));
    }, 5s)) << "the item is deleted and the Deleted chip appears";
    EXPECT_TRUE(panel->selectedItem() && panel->selectedItem()->id != deletedId) << "the selection moved on";
    QTest::mouseClick(chip(QStringLiteral("Deleted")), Qt::LeftButton);
    ASSERT_EQ(itemRows(panel), 1);
    grabStep(window, QStringLiteral("05b-deleted-chip"));
    key(Qt::Key_Down);
    ASSERT_TRUE(panel->selectedItem());
    controlKey(Qt::Key_Delete);
    EXPECT_FALSE(panel->selectedItem()) << "restoring the only entry leaves nothing selected";
    ASSERT_TRUE(test::spinUntil([&] { return panel->itemFilter() == InboxFilterType::all; }, 5s));
    EXPECT_FALSE(chip(QStringLiteral("Deleted")));
    EXPECT_FALSE(isInboxItemDeleted(*listed(list, deletedId)));

    // 7. Sort & Filter: "Hide all" empties the AI Suggestions block, "Show all" restores it.
    const int suggestionsBefore = int(panel->suggestionItems().size());
    const auto chooseMenuEntry = [&](const QString &label) {
        QTest::mouseClick(panel->sortFilterButton()->button(), Qt::LeftButton);
        ui::OptionList *menu = nullptr;
        EXPECT_TRUE(test::spinUntil([&] {
            const auto lists = window.findChildren<ui::OptionList *>();
            menu = lists.isEmpty() ? nullptr : lists.last();
            return menu && menu->isVisible();
        }, 3s));
        if (!menu)
            return;
        grabStep(window, QStringLiteral("06-sort-filter-menu"));
        for (ui::QuorinButton *row : menu->findChildren<ui::QuorinButton *>()) {
            for (ui::TextLabel *text : row->findChildren<ui::TextLabel *>()) {
                if (text->text() == label) {
                    QTest::mouseClick(row, Qt::LeftButton);
                    return;
                }
            }
        }
        ADD_FAILURE() << "no menu entry " << qPrintable(label);
    };
    chooseMenuEntry(QStringLiteral("Hide all"));
    ASSERT_TRUE(test::spinUntil([&] { return panel->suggestionItems().isEmpty(); }, 3s));
    chooseMenuEntry(QStringLiteral("Show all"));
    ASSERT_TRUE(test::spinUntil([&] { return int(panel->suggestionItems().size()) == suggestionsBefore; }, 3s));

    // 8. Search: the button opens the field, Enter shows the matches, closing goes back to the day.
    const QString word = mailItem.title.section(QLatin1Char(' '), 0, 0);
    QTest::mouseClick(panel->header()->searchButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return panel->header()->searchInput() != nullptr; }, 3s));
    QLineEdit *input = panel->header()->searchInput();
    QTest::keyClicks(input, word);
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return panel->searchQuery() == word && itemRows(panel) > 0; }, 10s));
    for (const Panel::Row &row : panel->rows())
        EXPECT_NE(row.kind, Panel::Row::Kind::header) << "no section headers in search mode";
    grabStep(window, QStringLiteral("07-search"));
    QTest::keyClick(panel->header()->searchInput(), Qt::Key_Escape);
    EXPECT_FALSE(panel->searchQuery());
    ASSERT_TRUE(test::spinUntil([&] { return firstRowOf(panel, true) >= 0 && firstRowOf(panel, false) >= 0; }, 10s))
        << "leaving search loads the day again";
    grabStep(window, QStringLiteral("08-after-search"));
}

// A search typed as a person types it shows the rows that hold its words in any case: the
// same rows for small letters, capitals and a mix, each of them holding the word, and none
// for words nothing holds.
TEST(InboxWalkthrough, ASearchShowsTheSameRowsInAnyCaseAndNoneForWordsNothingHolds)
{
    StartedProgram program;
    ui::RootHost &window = program.window;
    root::SplashGate *gate = program.gate;
    Panel *panel = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        panel = test::runningContainer(gate) ? homePanel(window) : nullptr;
        return panel && firstRowOf(panel, false) >= 0;
    }, 30s)) << qPrintable(gate->splash()->failureText());
    closeStartGates(window);
    const std::shared_ptr<InboxListController> list =
        test::runningContainer(gate)->providers().notifier(inboxListControllerProvider);

    // A word with a capital in the title of one of today's mails whose texts hold it in no
    // other form: a search in any case must find that mail through the capital.
    const auto textsOf = [](const InboxEntity &item) {
        return QStringList{item.title, item.description.value_or(QString()),
                           item.linkedMail ? item.linkedMail->fromName : QString()};
    };
    QString word;
    QString source;
    for (const InboxEntity &item : panel->navigationList()) {
        if (!item.linkedMail || !word.isEmpty())
            continue;
        for (const QString &each : item.title.split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts)) {
            const QStringList texts = textsOf(item);
            const bool otherForm = std::any_of(texts.begin(), texts.end(), [&](const QString &text) {
                return text.contains(each.toLower()) || text.contains(each.toUpper());
            });
            if (each.size() >= 4 && each != each.toLower() && !otherForm) {
                word = each;
                source = item.id;
                break;
            }
        }
    }
    ASSERT_FALSE(word.isEmpty()) << "a mail of the demo day with a capitalised word";
    QTest::mouseClick(panel->header()->searchButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return panel->header()->searchInput() != nullptr; }, 3s));

    // The shown items' ids (in id order: the pages of a search may answer in any order) once
    // the search of `text` has answered; each row holds it.
    const auto searchFor = [&](const QString &text) {
        QLineEdit *input = panel->header()->searchInput();
        QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(input, text);
        QTest::keyClick(input, Qt::Key_Return);
        EXPECT_TRUE(test::spinUntil([&] { return panel->searchQuery() == text && list->searchResultsReadyNotifier().value(); }, 10s))
            << qPrintable(text);
        test::spin(100ms);
        QStringList keys;
        for (const Panel::Row &row : panel->rows()) {
            if (row.kind != Panel::Row::Kind::item)
                continue;
            const InboxEntity &item = panel->navigationList()[row.navigationIndex];
            keys << item.id;
            const QString label = item.linkedMail ? item.linkedMail->fromName
                                                  : item.linkedMessage ? item.linkedMessage->channelName : QString();
            EXPECT_TRUE(item.title.contains(text, Qt::CaseInsensitive) || label.contains(text, Qt::CaseInsensitive)
                        || item.description.value_or(QString()).contains(text, Qt::CaseInsensitive))
                << qPrintable(item.title) << " shown for " << qPrintable(text);
        }
        keys.sort();
        return keys.join(u' ').toStdString();
    };
    const std::string small = searchFor(word.toLower());
    EXPECT_NE(small.find(source.toStdString()), std::string::npos) << qPrintable(word) << " finds " << qPrintable(source);
    grabStep(window, QStringLiteral("09-search-small-letters"));
    EXPECT_EQ(searchFor(word.toUpper()), small);
    QString mixed = word.toLower();
    for (qsizetype i = 0; i < mixed.size(); i += 2)
        mixed[i] = mixed[i].toUpper();
    EXPECT_EQ(searchFor(mixed), small);
    grabStep(window, QStringLiteral("10-search-mixed-case"));
    EXPECT_EQ(searchFor(word.toUpper() + QStringLiteral("QZX")), "");
    grabStep(window, QStringLiteral("11-search-nothing"));
}

// A row dragged onto the calendar pane's hours opens the quick-create popup at the slot
// under the pointer, and the popup can make an event there; dropped onto a day's all-day
// strip it drafts a task for that day.
TEST(InboxWalkthrough, DraggingARowOntoTheCalendarPaneOffersAnEventOrATask)
{
    StartedProgram program;
    ui::RootHost &window = program.window;
    root::SplashGate *gate = program.gate;
    Panel *panel = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        panel = test::runningContainer(gate) ? homePanel(window) : nullptr;
        return panel && itemRows(panel) > 0;
    }, 30s)) << qPrintable(gate->splash()->failureText());
    closeStartGates(window);
    calendar_view::CalendarPane *pane = loadedHomePane(window);
    ASSERT_TRUE(pane);
    QWidget *viewport = panel->listViewport();

    const auto drag = [&](int row, const QPoint &globalTarget) {
        const QPoint start = panel->rowRect(row).center();
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
        // Several moves, as a hand makes them: out of the list and over the pane.
        const QPoint target = viewport->mapFromGlobal(globalTarget);
        for (int step = 1; step <= 6; ++step) {
            const QPoint at = start + (target - start) * step / 6;
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        EXPECT_TRUE(panel->activeDrag() && panel->activeDrag()->feedback()) << "the feedback follows the pointer";
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, target);
    };

    // Onto the hours in the middle of the pane: an event's slot.
    const QWidget *view = pane->view();
    const QPoint hours = view->mapToGlobal(QPoint(view->width() / 2, view->height() * 2 / 3));
    const int mailRow = firstRowOf(panel, false);
    const InboxEntity dragged = panel->navigationList()[panel->rows()[mailRow].navigationIndex];
    drag(mailRow, hours);
    task::CreateEventOrTaskPopup *popup = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (popup = createPopup(window)) != nullptr; }, 5s))
        << "dropping on the hours opens the quick-create popup";
    EXPECT_FALSE(popup->taskDraft().isAllDay.value_or(false));
    // The new task starts from the row: the suggestion's summary (else the title) as its
    // title, the row's text as its description, and the mail as its linked item.
    ASSERT_TRUE(popup->taskSide());
    const bool summarised = dragged.suggestion && dragged.suggestion->summary && !dragged.suggestion->summary->isEmpty();
    EXPECT_EQ(popup->taskSide()->titleField()->placeholderText(), summarised ? *dragged.suggestion->summary : dragged.title);
    auto *description = popup->findChild<QPlainTextEdit *>(QStringLiteral("task_popup_description"));
    ASSERT_TRUE(description);
    EXPECT_EQ(description->toPlainText().isEmpty(), dragged.description.value_or(QString()).trimmed().isEmpty());
    const auto cards = popup->findChildren<task::LinkedItemCard *>();
    ASSERT_EQ(cards.size(), 1) << "the dropped mail is the one linked item";
    EXPECT_EQ(cards.first()->kind(), task::LinkedItemCard::Kind::mail);
    grabStep(window, QStringLiteral("09-dropped-on-hours"));
    if (popup->hasSwitch()) {
        QTest::mouseClick(popup->eventButton(), Qt::LeftButton);
        EXPECT_FALSE(popup->showsTask()) << "the popup makes an event";
    }
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return createPopup(window) == nullptr; }, 5s));

    // Onto a day's all-day strip: moving down a day's column from its heading, the pane
    // outlines the day itself once the pointer is over the strip; dropped there, the popup
    // drafts a task for that whole day.
    const QPoint start = panel->rowRect(firstRowOf(panel, false)).center();
    const auto overColumn = [&](int y) { return viewport->mapFromGlobal(view->mapToGlobal(QPoint(view->width() * 5 / 8, y))); };
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    const auto moveTo = [&](const QPoint &at) {
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    };
    for (int step = 1; step <= 4; ++step)
        moveTo(start + (overColumn(0) - start) * step / 4);
    std::optional<QPoint> strip;
    for (int y = 0; y < view->height() / 2 && !strip; y += 4) {
        moveTo(overColumn(y));
        if (pane->controller().isDragPreviewAllDay())
            strip = overColumn(y);
    }
    ASSERT_TRUE(strip) << "the pane has an all-day strip under its headings";
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, *strip);
    ASSERT_TRUE(test::spinUntil([&] { return (popup = createPopup(window)) != nullptr; }, 5s))
        << "dropping on the all-day strip opens the quick-create popup";
    EXPECT_TRUE(popup->showsTask()) << "a day takes a task";
    EXPECT_TRUE(popup->taskDraft().isAllDay.value_or(false));
    grabStep(window, QStringLiteral("10-dropped-on-a-day"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return createPopup(window) == nullptr; }, 5s));
}

// The chips of an AI suggestion row: the date chip offers its slot in the quick-create
// popup beside the chip while the pane shows the slot; the task made there shows on the
// row's linked chip, which opens that task's popup; a second task made from the reason
// chip turns the chip's popup into the card of both, whose rows open each task.
TEST(InboxWalkthrough, SuggestionChipsOfferTheSlotAndTheLinkedChipOpensTheTasksMade)
{
    StartedProgram program;
    ui::RootHost &window = program.window;
    root::SplashGate *gate = program.gate;
    Panel *panel = nullptr;
    const auto suggestionRowWithDate = [&]() -> int {
        for (int i = 0; panel && i < panel->rows().size(); ++i) {
            if (panel->rows()[i].kind == Panel::Row::Kind::suggestion
                && !panel->chipRect(i, inbox_ui::InboxChip::Kind::date).isEmpty())
                return i;
        }
        return -1;
    };
    ASSERT_TRUE(test::spinUntil([&] {
        panel = test::runningContainer(gate) ? homePanel(window) : nullptr;
        return suggestionRowWithDate() >= 0;
    }, 30s)) << qPrintable(gate->splash()->failureText());
    closeStartGates(window);
    calendar_view::CalendarPane *pane = loadedHomePane(window);
    ASSERT_TRUE(pane);

    const int row = suggestionRowWithDate();
    const InboxEntity item = panel->navigationList()[panel->rows()[row].navigationIndex];
    ASSERT_TRUE(item.suggestion && item.suggestion->targetDate);
    const QString key = inboxItemKey(item);
    const auto rowOfItem = [&]() {
        for (int i = 0; i < panel->rows().size(); ++i) {
            if (panel->rows()[i].kind == Panel::Row::Kind::suggestion && panel->rows()[i].key == key)
                return i;
        }
        return -1;
    };
    const auto clickChip = [&](inbox_ui::InboxChip::Kind kind) {
        const int at = rowOfItem();
        const QRect chip = at >= 0 ? panel->chipRect(at, kind) : QRect();
        EXPECT_FALSE(chip.isEmpty());
        QTest::mouseClick(panel->listViewport(), Qt::LeftButton, Qt::NoModifier, chip.center());
        return chip;
    };
    const auto makeTask = [&](const QString &title) {
        task::CreateEventOrTaskPopup *popup = nullptr;
        EXPECT_TRUE(test::spinUntil([&] { return (popup = createPopup(window)) != nullptr; }, 5s));
        if (!popup)
            return;
        if (!popup->showsTask())
            QTest::mouseClick(popup->taskButton(), Qt::LeftButton);
        QPlainTextEdit *field = popup->taskSide()->titleField();
        field->setFocus();
        QTest::keyClicks(field, title);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(test::spinUntil([&] { return createPopup(window) == nullptr; }, 5s));
    };
    const auto linkedChipText = [&]() -> QString {
        const int at = rowOfItem();
        return panel ? test::linkedChipText(*panel, at) : QString();
    };
    const auto shownDetailPopups = [&]() {
        QList<task::TaskDetailPopup *> shown;
        for (auto *popup : window.findChildren<task::TaskDetailPopup *>()) {
            if (popup->isVisible() && !popup->parentWidget()->inherits("quorin::task::CreateEventOrTaskPopup"))
                shown << popup;
        }
        return shown;
    };

    // 1. The date chip: the popup opens beside it for the suggested slot, not the row's
    // quick view, and the pane moves to the slot's day.
    const QRect dateChip = clickChip(inbox_ui::InboxChip::Kind::date);
    task::CreateEventOrTaskPopup *popup = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (popup = createPopup(window)) != nullptr; }, 5s))
        << "the date chip opens the quick-create popup";
    const inbox_ui::SuggestedSlot slot = inbox_ui::suggestedSlot(inbox_ui::suggestedDateOf(*item.suggestion), true,
                                                                 std::nullopt, QDateTime::currentDateTime());
    if (popup->showsTask()) {
        EXPECT_EQ(popup->taskDraft().startAt, slot.start);
    }
    EXPECT_GT(popup->mapToGlobal(QPoint(0, 0)).x(), panel->listViewport()->mapToGlobal(dateChip.topRight()).x())
        << "the popup stands right of the chip";
    EXPECT_EQ(pane->focusedDate().date(), slot.start.date()) << "the pane shows the slot's day";
    test::spin(700ms);
    EXPECT_EQ(panel->quickView(), nullptr) << "a chip click is not a click on the row";
    grabStep(window, QStringLiteral("11-date-chip"));
    makeTask(QStringLiteral("Answer the quarterly numbers"));

    // 2. The task made there shows on the row's linked chip; its popup is that task's.
    ASSERT_TRUE(test::spinUntil([&] { return linkedChipText() == QStringLiteral("1"); }, 5s))
        << "the linked chip counts the new task";
    clickChip(inbox_ui::InboxChip::Kind::linked);
    ASSERT_TRUE(test::spinUntil([&] { return shownDetailPopups().size() == 1; }, 5s))
        << "one linked task opens its own popup";
    EXPECT_EQ(shownDetailPopups().first()->titleField()->toPlainText(), QStringLiteral("Answer the quarterly numbers"));
    EXPECT_TRUE(window.findChildren<inbox_ui::LinkedTasksCard *>().isEmpty());
    grabStep(window, QStringLiteral("12-linked-one"));
    closePopups(window);

    // 3. A second task from the reason chip: the linked chip now opens the card of both.
    // Made before the pane previews the slot, the task leaves no preview behind.
    clickChip(inbox_ui::InboxChip::Kind::reason);
    makeTask(QStringLiteral("Book the review room"));
    test::spin(700ms);
    EXPECT_FALSE(pane->controller().isDragPreviewActive()) << "no preview of a slot whose popup has closed";
    ASSERT_TRUE(test::spinUntil([&] { return linkedChipText() == QStringLiteral("2"); }, 5s));
    clickChip(inbox_ui::InboxChip::Kind::linked);
    inbox_ui::LinkedTasksCard *card = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        const auto cards = window.findChildren<inbox_ui::LinkedTasksCard *>();
        card = cards.isEmpty() ? nullptr : cards.last();
        return card && card->isVisible();
    }, 5s)) << "two linked tasks open the card";
    ASSERT_EQ(card->rows().size(), 2);
    QStringList titles;
    for (ui::QuorinButton *each : card->rows())
        titles << each->findChild<ui::TextLabel *>(QStringLiteral("linkedTaskTitle"))->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Answer the quarterly numbers"))) << qPrintable(titles.join(", "));
    EXPECT_TRUE(titles.contains(QStringLiteral("Book the review room"))) << qPrintable(titles.join(", "));
    EXPECT_EQ(card->rows()[0]->findChild<QWidget *>(QStringLiteral("linkedTaskKind"))->findChild<ui::TextLabel *>()->text(),
              QStringLiteral("Task"));
    grabStep(window, QStringLiteral("13-linked-card"));

    // 4. A click on the second row opens that task's popup beside the row.
    ui::QuorinButton *second = card->rows()[1];
    QTest::mouseClick(second, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return shownDetailPopups().size() == 1; }, 5s));
    task::TaskDetailPopup *detail = shownDetailPopups().first();
    EXPECT_EQ(detail->titleField()->toPlainText(), titles[1]);
    EXPECT_GT(detail->mapToGlobal(QPoint(0, 0)).x(), second->mapToGlobal(QPoint(second->width() - 1, 0)).x());
    grabStep(window, QStringLiteral("14-linked-card-row"));
    closePopups(window);
}

// The linked chip of an item made into a task, and of one made into an event: each popup
// lists the item with its quick view, which shows the mail's thread or the chat
// conversation itself, again after it was closed.
TEST(InboxWalkthrough, TheLinkedCardsOfTheTaskAndEventPopupsShowTheThreadAndTheConversation)
{
    StartedProgram program;
    ui::RootHost &window = program.window;
    root::SplashGate *gate = program.gate;
    Panel *panel = nullptr;
    // The first suggestion row of a mail or chat item, with its reason chip.
    const auto suggestionRowOf = [&](bool chat) -> int {
        for (int i = 0; panel && i < panel->rows().size(); ++i) {
            const Panel::Row &row = panel->rows()[i];
            if (row.kind != Panel::Row::Kind::suggestion || panel->chipRect(i, inbox_ui::InboxChip::Kind::reason).isEmpty())
                continue;
            const InboxEntity &item = panel->navigationList()[row.navigationIndex];
            if (chat ? item.linkedMessage.has_value() : item.linkedMail.has_value())
                return i;
        }
        return -1;
    };
    ASSERT_TRUE(test::spinUntil([&] {
        panel = test::runningContainer(gate) ? homePanel(window) : nullptr;
        return suggestionRowOf(false) >= 0 && suggestionRowOf(true) >= 0;
    }, 30s)) << qPrintable(gate->splash()->failureText());
    closeStartGates(window);
    ASSERT_TRUE(loadedHomePane(window));

    const auto rowOfKey = [&](const QString &key) { return suggestionRowOfKey(panel, key); };
    const auto clickChip = [&](const QString &key, inbox_ui::InboxChip::Kind kind) {
        clickSuggestionChip(panel, key, kind);
    };
    const auto visibleNamed = [&](const QString &name) -> QWidget * {
        for (QWidget *each : window.findChildren<QWidget *>(name)) {
            if (each->isVisible())
                return each;
        }
        return nullptr;
    };
    // Opens the card's quick view with the mouse and waits for the named view in it.
    const auto openQuickView = [&](task::LinkedItemCard *card, const QString &viewName) -> QWidget * {
        QTest::mouseClick(card->quickView()->button(), Qt::LeftButton);
        QWidget *view = nullptr;
        test::spinUntil([&] { return (view = visibleNamed(viewName)) != nullptr; }, 5s);
        return view;
    };

    // 1. A mail made into a task: its popup's card opens the mail's thread, twice.
    const InboxEntity mailItem = panel->navigationList()[panel->rows()[suggestionRowOf(false)].navigationIndex];
    const QString mailKey = inboxItemKey(mailItem);
    ASSERT_NO_FATAL_FAILURE(clickChip(mailKey, inbox_ui::InboxChip::Kind::reason));
    task::CreateEventOrTaskPopup *popup = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (popup = createPopup(window)) != nullptr; }, 5s));
    if (!popup->showsTask())
        QTest::mouseClick(popup->taskButton(), Qt::LeftButton);
    QPlainTextEdit *taskTitle = popup->taskSide()->titleField();
    taskTitle->setFocus();
    QTest::keyClicks(taskTitle, QStringLiteral("Reply about the numbers"));
    QTest::keyClick(taskTitle, Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return createPopup(window) == nullptr; }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return test::linkedChipText(*panel, rowOfKey(mailKey)) == QStringLiteral("1"); }, 5s));
    ASSERT_NO_FATAL_FAILURE(clickChip(mailKey, inbox_ui::InboxChip::Kind::linked));
    task::TaskDetailPopup *detail = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (auto *each : window.findChildren<task::TaskDetailPopup *>())
            detail = each->isVisible() ? each : detail;
        return detail != nullptr;
    }, 5s));
    const auto mailCards = detail->findChildren<task::LinkedItemCard *>();
    ASSERT_EQ(mailCards.size(), 1) << "the task carries the one mail";
    EXPECT_EQ(mailCards.first()->text(), mailItem.linkedMail->fromName);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        auto *thread = qobject_cast<mail_ui::MailDetailsScreen *>(
            openQuickView(mailCards.first(), QStringLiteral("linkedMailQuickView")));
        ASSERT_TRUE(thread) << "the quick view shows the mail's thread";
        EXPECT_TRUE(test::spinUntil([&] { return !thread->shownMessages().isEmpty(); }, 5s))
            << "with its messages: " << qPrintable(mailItem.linkedMail->threadId);
        QWidget *subject = nullptr;
        EXPECT_TRUE(test::spinUntil([&] {
            subject = thread->findChild<QWidget *>(QStringLiteral("mailDetailsSubject"));
            return subject && subject->isVisible() && !subject->visibleRegion().isEmpty();
        }, 5s)) << "the thread's subject shows";
        if (subject) {
            const int inset = textInsetIn(thread, subject);
            EXPECT_GE(inset, 12) << "the subject stands off the card's left edge";
            EXPECT_LE(inset, 40);
        }
        EXPECT_GT(thread->height(), detail->height()) << "the thread fills the quick view, taller than the task's popup";
        EXPECT_TRUE(window.findChildren<QWidget *>(QStringLiteral("linked_item_quick_view")).isEmpty())
            << "not the stored fields";
        grabStep(window, QStringLiteral("15-linked-mail-thread"));
        mailCards.first()->quickView()->openRoute()->close();
        ASSERT_TRUE(test::spinUntil([&] { return visibleNamed(QStringLiteral("linkedMailQuickView")) == nullptr; }, 5s));
        ASSERT_TRUE(detail->isVisible()) << "the task's popup stays under its quick view";
    }
    closePopups(window);

    // 2. A chat message made into an event: the event popup of the linked chip lists the
    // message, and its quick view is the conversation.
    const InboxEntity chatItem = panel->navigationList()[panel->rows()[suggestionRowOf(true)].navigationIndex];
    const QString chatKey = inboxItemKey(chatItem);
    ASSERT_NO_FATAL_FAILURE(clickChip(chatKey, inbox_ui::InboxChip::Kind::reason));
    ASSERT_TRUE(test::spinUntil([&] { return (popup = createPopup(window)) != nullptr; }, 5s));
    ASSERT_TRUE(popup->hasSwitch());
    if (popup->showsTask())
        QTest::mouseClick(popup->eventButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return popup->eventSide() && popup->eventSide()->isVisible(); }, 5s));
    auto *eventSide = qobject_cast<event_popup::EventPopup *>(popup->eventSide());
    if (!eventSide)
        eventSide = popup->eventSide()->findChild<event_popup::EventPopup *>();
    ASSERT_TRUE(eventSide);
    const auto sourceCards = eventSide->findChildren<task::LinkedItemCard *>();
    ASSERT_EQ(sourceCards.size(), 1) << "the new event names the message it is made from";
    EXPECT_EQ(sourceCards.first()->kind(), task::LinkedItemCard::Kind::message);
    eventSide->titleField()->setFocus();
    QTest::keyClicks(eventSide->titleField(), QStringLiteral("Design sync"));
    QTest::keyClick(eventSide->titleField(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return createPopup(window) == nullptr; }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return test::linkedChipText(*panel, rowOfKey(chatKey)) == QStringLiteral("1"); }, 10s))
        << "the event's task counts on the chip";
    ASSERT_NO_FATAL_FAILURE(clickChip(chatKey, inbox_ui::InboxChip::Kind::linked));
    event_popup::EventPopup *eventPopup = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (auto *each : window.findChildren<event_popup::EventPopup *>())
            eventPopup = each->isVisible() ? each : eventPopup;
        return eventPopup != nullptr;
    }, 5s)) << "the linked chip of an event's task opens the event";
    const auto chatCards = eventPopup->findChildren<task::LinkedItemCard *>();
    ASSERT_EQ(chatCards.size(), 1) << "the event popup lists the task's chat message";
    EXPECT_EQ(chatCards.first()->kind(), task::LinkedItemCard::Kind::message);
    EXPECT_EQ(chatCards.first()->text(),
              chatItem.linkedMessage->userName + QStringLiteral(" - ") + chatItem.linkedMessage->channelName);
    EXPECT_EQ(chatCards.first()->openLabel(), QStringLiteral("Open in Slack"));
    QWidget *conversation = openQuickView(chatCards.first(), QStringLiteral("linkedChatQuickView"));
    ASSERT_TRUE(conversation) << "the quick view shows the conversation";
    grabStep(window, QStringLiteral("16-linked-chat-conversation"));
    closePopups(window);
}

// An all-day event and a timed one made from a mail's suggestion: the linked chip's event
// popup shows the event's own day and time (not moved again as the demonstration's records
// are), and Escape on the unchanged popup saves nothing, however often it is opened.
TEST(InboxWalkthrough, TheLinkedChipOfAnEventMadeFromAMailOpensItsOwnDayAndEscapeKeepsIt)
{
    StartedProgram program;
    ui::RootHost &window = program.window;
    root::SplashGate *gate = program.gate;
    Panel *panel = nullptr;
    // The key of a mail's suggestion row with a reason chip and no tasks made yet.
    const auto freshMailSuggestion = [&]() -> QString {
        for (int i = 0; panel && i < panel->rows().size(); ++i) {
            const Panel::Row &row = panel->rows()[i];
            if (row.kind == Panel::Row::Kind::suggestion && !panel->chipRect(i, inbox_ui::InboxChip::Kind::reason).isEmpty()
                && panel->navigationList()[row.navigationIndex].linkedMail && test::linkedChipText(*panel, i).isEmpty())
                return row.key;
        }
        return {};
    };
    ASSERT_TRUE(test::spinUntil([&] {
        panel = test::runningContainer(gate) ? homePanel(window) : nullptr;
        return !freshMailSuggestion().isEmpty();
    }, 30s)) << qPrintable(gate->splash()->failureText());
    closeStartGates(window);
    ASSERT_TRUE(loadedHomePane(window));
    startup::AppContainer *providers = test::runningContainer(gate);
    ASSERT_TRUE(providers);

    const struct {
        bool allDay;
        QString title;
    } cases[] = {{true, QStringLiteral("Quarterly numbers due")}, {false, QStringLiteral("Call about the invoice")}};
    for (const auto &each : cases) {
        SCOPED_TRACE(each.allDay ? "all-day" : "timed");
        const QString key = freshMailSuggestion();
        ASSERT_FALSE(key.isEmpty());
        const auto clickChip = [&](inbox_ui::InboxChip::Kind kind) { clickSuggestionChip(panel, key, kind); };
        const auto linkedChip = [&] {
            const int at = suggestionRowOfKey(panel, key);
            return at >= 0 ? test::linkedChipText(*panel, at) : QString();
        };

        // Made into an event in the quick-create popup.
        ASSERT_NO_FATAL_FAILURE(clickChip(inbox_ui::InboxChip::Kind::reason));
        task::CreateEventOrTaskPopup *create = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (create = createPopup(window)) != nullptr; }, 5s));
        if (create->showsTask())
            QTest::mouseClick(create->eventButton(), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return create->eventSide() && create->eventSide()->isVisible(); }, 5s));
        auto *side = qobject_cast<event_popup::EventPopup *>(create->eventSide());
        if (!side)
            side = create->eventSide()->findChild<event_popup::EventPopup *>();
        ASSERT_TRUE(side);
        if (side->model()->values().isAllDay != each.allDay)
            QTest::mouseClick(side->timeRow()->allDayChip(), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return side->model()->values().isAllDay == each.allDay; }, 3s));
        const QStringList when = side->timeRow()->lineTexts();
        const QDateTime start = side->model()->values().start;
        ASSERT_FALSE(when.isEmpty());
        side->titleField()->setFocus();
        QTest::keyClicks(side->titleField(), each.title);
        QTest::keyClick(side->titleField(), Qt::Key_Return);
        ASSERT_TRUE(test::spinUntil([&] { return createPopup(window) == nullptr; }, 5s));
        ASSERT_TRUE(test::spinUntil([&] { return linkedChip() == QStringLiteral("1"); }, 10s));

        if (each.allDay) {
            // Its snack offers Undo on a button a person can read: the label stands out of the fill.
            ui::QuorinButton *undo = nullptr;
            ASSERT_TRUE(test::spinUntil([&] {
                for (ui::SnackEntry *entry : window.findChildren<ui::SnackEntry *>())
                    if (entry->isVisible() && entry->snack().message.text == QStringLiteral("Event created")
                        && !entry->actionButtons().isEmpty())
                        undo = entry->actionButtons().first();
                return undo != nullptr;
            }, 5s));
            auto *undoLabel = undo->findChild<ui::TextLabel *>();
            ASSERT_TRUE(undoLabel);
            EXPECT_EQ(undoLabel->text(), QStringLiteral("Undo"));
            test::spin(400ms);
            const QImage face = undo->grab().toImage();
            const QRect inner = face.rect().adjusted(6, 6, -6, -6);
            const QColor fill = face.pixelColor(inner.left(), inner.center().y());
            int inked = 0;
            for (int y = inner.top(); y <= inner.bottom(); ++y)
                for (int x = inner.left(); x <= inner.right(); ++x) {
                    const QColor at = face.pixelColor(x, y);
                    inked += std::abs(at.red() - fill.red()) + std::abs(at.green() - fill.green())
                                     + std::abs(at.blue() - fill.blue()) > 150 ? 1 : 0;
                }
            EXPECT_GT(inked, 10) << "the Undo button shows no label on its fill";
        }

        const auto storedStarts = [&] {
            QList<QDateTime> starts;
            const auto list = providers->providers().notifierIfExists(calendarEventListControllerProvider(TabType::home));
            for (const EventEntity &event : list ? list->events() : EventList())
                if (eventTitle(event) == each.title)
                    starts << eventStartAt(event);
            return starts;
        };
        const auto sameStart = [&] {
            const QList<QDateTime> starts = storedStarts();
            return starts.size() == 1 && (each.allDay ? starts.first().date() == start.date() : starts.first() == start);
        };
        ASSERT_TRUE(test::spinUntil(sameStart, 5s));
        QList<QPointer<ui::SnackEntry>> seen;
        for (ui::SnackEntry *entry : window.findChildren<ui::SnackEntry *>())
            seen << entry;

        // Opened from the linked chip, looked at and left with Escape, twice.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_NO_FATAL_FAILURE(clickChip(inbox_ui::InboxChip::Kind::linked));
            event_popup::EventPopup *popup = nullptr;
            ASSERT_TRUE(test::spinUntil([&] {
                for (auto *shown : window.findChildren<event_popup::EventPopup *>())
                    popup = shown->isVisible() ? shown : popup;
                return popup != nullptr;
            }, 5s));
            EXPECT_EQ(popup->timeRow()->lineTexts(), when) << "the popup shows another time than the event's";
            EXPECT_EQ(popup->model()->values().isAllDay, each.allDay);
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
            ASSERT_TRUE(test::spinUntil([&] { return window.routes().size() == 1; }, 3s)) << "Escape leaves the popup open";
            test::spin(500ms);
            for (ui::SnackEntry *entry : window.findChildren<ui::SnackEntry *>())
                EXPECT_TRUE(seen.contains(entry) || !entry->isVisible())
                    << "Escape on an unchanged popup showed " << qPrintable(entry->snack().message.text);
            EXPECT_TRUE(sameStart()) << "the event moved";
            EXPECT_EQ(linkedChip(), QStringLiteral("1"));
        }
    }
}

// Dragging the mouse down the day's rows selects every row passed, back up gives the rows
// up again; the right-click menu and Control+Delete then act on the whole selection.
TEST(InboxWalkthrough, SweepingTheMouseAcrossRowsSelectsThemAndTheMenuActsOnThemAll)
{
    StartedProgram program;
    ui::RootHost &window = program.window;
    root::SplashGate *gate = program.gate;
    Panel *panel = nullptr;
    // The list rows of the first four day items, top to bottom.
    const auto dayRows = [&]() {
        QList<int> rows;
        for (int i = 0; panel && i < panel->rows().size() && rows.size() < 4; ++i) {
            if (panel->rows()[i].kind == Panel::Row::Kind::item)
                rows << i;
        }
        return rows;
    };
    ASSERT_TRUE(test::spinUntil([&] {
        panel = test::runningContainer(gate) ? homePanel(window) : nullptr;
        return dayRows().size() == 4;
    }, 30s)) << qPrintable(gate->splash()->failureText());
    closeStartGates(window);
    ASSERT_TRUE(loadedHomePane(window));
    const std::shared_ptr<InboxListController> list =
        test::runningContainer(gate)->providers().notifier(inboxListControllerProvider);
    QWidget *viewport = panel->listViewport();
    // The day's first rows in view, below the suggestions.
    panel->list()->listArea()->revealTop(dayRows().first());
    QCoreApplication::processEvents();
    const QList<int> rows = dayRows();
    ASSERT_TRUE(viewport->rect().contains(panel->rowRect(rows[3]).center())) << "four rows in view";
    QStringList keys;
    QStringList ids;
    for (int row : rows) {
        keys << panel->rows()[row].key;
        ids << panel->navigationList()[panel->rows()[row].navigationIndex].id;
    }
    const auto moveTo = [&](int row) {
        const QPoint at = panel->rowRect(row).center();
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    };
    const auto selected = [&] { return panel->selectedKeys(); };

    // 1. Press on the first row and sweep down: each row reached joins the selection.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, panel->rowRect(rows[0]).center());
    moveTo(rows[1]);
    EXPECT_EQ(selected(), keys.mid(0, 2)) << "the first two rows";
    moveTo(rows[2]);
    EXPECT_EQ(selected(), keys.mid(0, 3)) << "down to the third row";
    moveTo(rows[3]);
    EXPECT_EQ(selected(), keys) << "down to the fourth row";
    // 2. Back up: the rows left behind leave the selection, the first row stays.
    moveTo(rows[2]);
    EXPECT_EQ(selected(), keys.mid(0, 3)) << "back to the third row";
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, panel->rowRect(rows[2]).center());
    EXPECT_EQ(selected(), keys.mid(0, 3)) << "the release keeps the selection";
    test::spin(700ms);
    EXPECT_EQ(panel->quickView(), nullptr) << "a sweep opens nothing";
    EXPECT_FALSE(createPopup(window)) << "a drop on the list makes nothing";
    grabStep(window, QStringLiteral("17-swept-rows"));

    // 3. The right-click menu of a selected row marks the three read (or unread) at once.
    {
        const QRect rect = panel->rowRect(rows[1]);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, rect.center(), viewport->mapToGlobal(rect.center()));
        QApplication::sendEvent(viewport, &menuEvent);
    }
    ASSERT_TRUE(panel->rowMenu());
    EXPECT_EQ(selected(), keys.mid(0, 3)) << "the menu of a selected row keeps the selection";
    QAction *read = panel->rowMenu()->findChild<QAction *>(QStringLiteral("inboxMenuRead"));
    ASSERT_TRUE(read);
    const std::optional<bool> markRead = read->text() == QStringLiteral("Read");
    const auto readState = [&](const QString &id) -> std::optional<bool> {
        const auto item = listed(list, id);
        return item && item->config ? item->config->isRead : std::nullopt;
    };
    const std::optional<bool> outsideBefore = readState(ids[3]);
    read->trigger();
    ASSERT_TRUE(test::spinUntil([&] {
        return readState(ids[0]) == markRead && readState(ids[1]) == markRead && readState(ids[2]) == markRead;
    }, 5s)) << "every selected row changed";
    EXPECT_EQ(readState(ids[3]), outsideBefore) << "the row outside the selection kept its state";

    // 4. Escape ends the selection; a sweep up from the fourth row to the third selects
    // those two, and Control+Delete deletes both.
    key(Qt::Key_Escape);
    EXPECT_TRUE(selected().isEmpty());
    const QList<int> again = dayRows();
    ASSERT_EQ(again.size(), 4);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, panel->rowRect(again[3]).center());
    moveTo(again[2]);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, panel->rowRect(again[2]).center());
    EXPECT_EQ(selected(), (QStringList{keys[3], keys[2]}));
    viewport->setFocus();
    QTest::keyPress(viewport, Qt::Key_Control);
    QTest::keyClick(viewport, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyRelease(viewport, Qt::Key_Control);
    ASSERT_TRUE(test::spinUntil([&] {
        int deleted = 0;
        for (const QString &id : {ids[2], ids[3]}) {
            const auto item = listed(list, id);
            deleted += item && isInboxItemDeleted(*item) ? 1 : 0;
        }
        return deleted == 2;
    }, 5s)) << "both swept rows were deleted";
    EXPECT_FALSE(isInboxItemDeleted(*listed(list, ids[0])));
}

// A conversation's quick view leaves the inbox its keys: the arrows move on through the
// day marking each item read, Escape closes the view, and Control+Delete and the view's
// "Remove from inbox" delete the item shown, as in a mail's quick view.
TEST(InboxWalkthrough, AConversationsQuickViewTakesTheInboxKeysAndRemovesItsItem)
{
    StartedProgram program;
    ui::RootHost &window = program.window;
    root::SplashGate *gate = program.gate;
    Panel *panel = panelWithMailAndChat(program);
    ASSERT_TRUE(panel) << qPrintable(gate->splash()->failureText());
    state::ProviderContainer &providers = test::runningContainer(gate)->providers();
    const std::shared_ptr<InboxListController> list = providers.notifier(inboxListControllerProvider);
    const auto isRead = [&](const QString &id) {
        const auto item = listed(list, id);
        return item && item->config && item->config->isRead == true;
    };
    const auto isDeleted = [&](const QString &id) {
        const auto item = listed(list, id);
        return item && isInboxItemDeleted(*item);
    };
    // The quick view of the selected item, once it shows that item's kind (and is not
    // `previous`).
    const auto quickViewOfSelected = [&](const QWidget *previous = nullptr) -> QWidget * {
        QWidget *view = nullptr;
        test::spinUntil([&] {
            view = panel->quickView();
            if (!view || view == previous || !panel->selectedItem())
                return false;
            const bool chat = panel->selectedItem()->linkedMessage.has_value();
            return view->objectName() == (chat ? QStringLiteral("inboxChatQuickView") : QStringLiteral("inboxMailQuickView"));
        }, 5s);
        return view;
    };
    const auto selectedIndex = [&] {
        const auto &nav = panel->navigationList();
        for (int i = 0; panel->selectedItem() && i < nav.size(); ++i) {
            if (inboxItemKey(nav[i]) == inboxItemKey(*panel->selectedItem()))
                return i;
        }
        return -1;
    };
    const auto openChatRow = [&]() -> chat_ui::ChatChannelView * {
        const int row = firstRowOf(panel, true);
        if (row < 0)
            return nullptr;
        panel->list()->listArea()->revealTop(row);
        const QPointer<QWidget> shown = panel->quickView();
        clickRow(panel, firstRowOf(panel, true));
        return qobject_cast<chat_ui::ChatChannelView *>(quickViewOfSelected(shown));
    };

    // 0. Every row is as tall as its tile at the list's width (the scroll bar narrows the
    // list after the first build): no chip stands over the text above it.
    const auto rowsOffTheirTiles = [&] {
        QStringList off;
        const double width = std::max(120.0, panel->listViewport()->width() / ui::px(1));
        for (int row = 0; row < panel->rows().size(); ++row) {
            const Panel::Row &each = panel->rows()[row];
            const int wanted = each.tile ? int(ui::px(inbox_ui::inboxTileHeight(*each.tile, width) + 1)) : 0;
            if (each.tile && std::abs(panel->rowRect(row).height() - wanted) > 1)
                off << each.key + QStringLiteral(": ") + QString::number(panel->rowRect(row).height()) + QStringLiteral(" for ")
                        + QString::number(wanted);
        }
        return off;
    };
    test::spinUntil([&] { return rowsOffTheirTiles().isEmpty(); }, 2s);
    EXPECT_TRUE(rowsOffTheirTiles().isEmpty()) << qPrintable(rowsOffTheirTiles().join(QStringLiteral("; ")));

    // 1. A chat row opens its conversation; the composer waits for a click, the item is read.
    chat_ui::ChatChannelView *view = openChatRow();
    ASSERT_TRUE(view) << "the conversation of the chat row";
    const QString chatId = panel->selectedItem()->id;
    EXPECT_FALSE(view->composer()->editor()->hasFocus()) << "the keys stay with the inbox";
    ASSERT_TRUE(test::spinUntil([&] { return isRead(chatId); }, 5s));
    ASSERT_TRUE(view->hostHeader());
    grabStep(window, QStringLiteral("20-chat-quick-view-keys"));

    // 2. Down moves to the next entry, marks it read and shows it; Up comes back.
    const int at = selectedIndex();
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, panel->navigationList().size());
    const QString nextId = panel->navigationList()[at + 1].id;
    key(Qt::Key_Down);
    EXPECT_EQ(selectedIndex(), at + 1) << "Down in the conversation's quick view moves the inbox";
    ASSERT_TRUE(quickViewOfSelected()) << "the next entry's quick view";
    EXPECT_TRUE(test::spinUntil([&] { return isRead(nextId); }, 5s));
    key(Qt::Key_Up);
    EXPECT_EQ(selectedIndex(), at);
    view = qobject_cast<chat_ui::ChatChannelView *>(quickViewOfSelected());
    ASSERT_TRUE(view) << "back on the conversation";

    // 3. Escape closes the view and keeps the selection; a second clears it.
    key(Qt::Key_Escape);
    EXPECT_EQ(panel->quickView(), nullptr);
    EXPECT_TRUE(panel->selectedItem());
    key(Qt::Key_Escape);
    EXPECT_FALSE(panel->selectedItem());
    // Down selects the first entry; Escape before its view comes cancels the view too.
    key(Qt::Key_Down);
    ASSERT_TRUE(panel->selectedItem());
    key(Qt::Key_Escape);
    EXPECT_FALSE(panel->selectedItem());
    test::spin(700ms);
    EXPECT_EQ(panel->quickView(), nullptr) << "no view opens for an item no longer selected";

    // 4. Control+Delete in the conversation's quick view deletes its item; the selection
    // moves on and the Deleted chip appears.
    view = openChatRow();
    ASSERT_TRUE(view);
    const QString firstDeleted = panel->selectedItem()->id;
    controlKey(Qt::Key_Delete);
    ASSERT_TRUE(test::spinUntil([&] { return isDeleted(firstDeleted); }, 5s)) << "Control+Delete removed the item";
    EXPECT_TRUE(panel->selectedItem() && panel->selectedItem()->id != firstDeleted);
    EXPECT_FALSE(isDeleted(nextId)) << "only the item shown";
    ASSERT_TRUE(quickViewOfSelected()) << "the entry after it shows";
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    ASSERT_FALSE(panel->selectedItem());

    // 5. The view's "Remove from inbox" deletes the next conversation shown.
    view = openChatRow();
    ASSERT_TRUE(view) << "another chat row";
    const QString secondDeleted = panel->selectedItem()->id;
    ASSERT_NE(secondDeleted, firstDeleted);
    auto *remove = view->hostHeader()->findChild<ui::QuorinButton *>(QStringLiteral("inbox_quick_view_remove"));
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return isDeleted(secondDeleted); }, 5s)) << "the button removed the item";
    EXPECT_TRUE(isDeleted(firstDeleted));

    // 6. Under the Deleted chip the same button restores the item it shows.
    ui::QuorinButton *deletedChip = nullptr;
    for (ui::QuorinButton *each : panel->filterChips())
        deletedChip = each->objectName() == QStringLiteral("inboxFilterChip_Deleted") ? each : deletedChip;
    ASSERT_TRUE(deletedChip);
    QTest::mouseClick(deletedChip, Qt::LeftButton);
    test::spin(100ms);
    ASSERT_EQ(panel->itemFilter(), InboxFilterType::deleted);
    EXPECT_EQ(itemRows(panel), 2);
    view = openChatRow();
    ASSERT_TRUE(view);
    const QString restored = panel->selectedItem()->id;
    grabStep(window, QStringLiteral("21-chat-quick-view-deleted"));
    view = qobject_cast<chat_ui::ChatChannelView *>(quickViewOfSelected());
    ASSERT_TRUE(view);
    ASSERT_EQ(panel->selectedItem()->id, restored);
    remove = view->hostHeader()->findChild<ui::QuorinButton *>(QStringLiteral("inbox_quick_view_remove"));
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !isDeleted(restored); }, 5s)) << "the button restored the item";
    EXPECT_EQ(isDeleted(firstDeleted) + isDeleted(secondDeleted), 1);

    // 7. A mail's quick view carries the same button.
    for (ui::QuorinButton *each : panel->filterChips()) {
        if (each->objectName() == QStringLiteral("inboxFilterChip_Show all")) {
            QTest::mouseClick(each, Qt::LeftButton);
            break;
        }
    }
    ASSERT_TRUE(test::spinUntil([&] { return panel->itemFilter() == InboxFilterType::all && firstRowOf(panel, false) >= 0; }, 5s));
    test::spin(100ms);
    const int mailRow = firstRowOf(panel, false);
    panel->list()->listArea()->revealTop(mailRow);
    clickRow(panel, firstRowOf(panel, false));
    QWidget *mailView = quickViewOfSelected();
    ASSERT_TRUE(mailView && mailView->objectName() == QStringLiteral("inboxMailQuickView"));
    const QString mailId = panel->selectedItem()->id;
    QWidget *mailRemove = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (auto *each : mailView->findChildren<ui::QuorinButton *>(QStringLiteral("inbox_quick_view_remove")))
            mailRemove = each->isVisible() ? each : mailRemove;
        return mailRemove != nullptr;
    }, 5s));
    QTest::mouseClick(mailRemove, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return isDeleted(mailId); }, 5s)) << "the mail's button removed its item";
}

// A conversation's quick view offers "Open in chat tab" and "Open in Slack" beside its
// own actions; "Open in chat tab" asks the messages tab for the message the item links
// (its conversation, the message and its thread) and closes the view, and the next item's
// view offers both again.
TEST(InboxWalkthrough, AConversationsQuickViewOpensItsMessageInTheChatTab)
{
    StartedProgram program;
    root::SplashGate *gate = program.gate;
    Panel *panel = panelWithMailAndChat(program);
    ASSERT_TRUE(panel) << qPrintable(gate->splash()->failureText());
    std::optional<NotificationRoute> asked;
    const auto routeSubscription = shellNotifiers().pendingNotificationRoute.listen([&] {
        if (shellNotifiers().pendingNotificationRoute.value())
            asked = shellNotifiers().pendingNotificationRoute.value();
    });
    const auto actionOf = [](QWidget *view, const QString &key) -> ui::QuorinButton * {
        auto *chat = qobject_cast<chat_ui::ChatChannelView *>(view);
        return chat && chat->hostHeader() ? chat->hostHeader()->findChild<ui::QuorinButton *>(key) : nullptr;
    };
    const QString openTab = QStringLiteral("chat_quick_view_open_tab");
    const QString openSlack = QStringLiteral("chat_quick_view_open_slack");

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // 1. A chat row's quick view carries both actions.
        const int row = firstRowOf(panel, true);
        ASSERT_GE(row, 0);
        panel->list()->listArea()->revealTop(row);
        clickRow(panel, firstRowOf(panel, true));
        ASSERT_TRUE(test::spinUntil([&] { return actionOf(panel->quickView(), openTab) != nullptr; }, 5s))
            << "the conversation's quick view offers Open in chat tab";
        ASSERT_TRUE(panel->selectedItem() && panel->selectedItem()->linkedMessage);
        const LinkedMessageEntity linked = *panel->selectedItem()->linkedMessage;
        ui::QuorinButton *tab = actionOf(panel->quickView(), openTab);
        ASSERT_TRUE(actionOf(panel->quickView(), openSlack)) << "and Open in Slack";
        EXPECT_TRUE(tab->isVisible());

        // 2. A click asks for the linked message and closes the view.
        asked.reset();
        QTest::mouseClick(tab, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return asked.has_value(); }, 5s)) << "the messages tab was asked for the message";
        EXPECT_EQ(asked->value(QStringLiteral("type")), QStringLiteral("slack"));
        EXPECT_EQ(asked->value(QStringLiteral("channelId")), linked.channelId);
        EXPECT_EQ(asked->value(QStringLiteral("messageId")), linked.messageId);
        EXPECT_EQ(asked->value(QStringLiteral("threadId")), linked.threadId);
        EXPECT_FALSE(asked->contains(QStringLiteral("isHome"))) << "the messages tab, not the home tab, takes it";
        EXPECT_TRUE(test::spinUntil([&] { return panel->quickView() == nullptr; }, 5s)) << "the quick view closed";
        shellNotifiers().pendingNotificationRoute.setValue(std::nullopt);
        key(Qt::Key_Escape);
    }
}

// The quick view comes in and goes out over a tenth of a second: a cover over the card
// clears as it opens and fills as it closes, and only then is the card gone.
TEST(InboxWalkthrough, TheQuickViewFadesInAndOutOverATenthOfASecond)
{
    StartedProgram program;
    ui::RootHost &window = program.window;
    root::SplashGate *gate = program.gate;
    Panel *panel = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        panel = test::runningContainer(gate) ? homePanel(window) : nullptr;
        return panel && firstRowOf(panel, false) >= 0;
    }, 30s)) << qPrintable(gate->splash()->failureText());
    closeStartGates(window);
    const auto fadeOn = [](QWidget *card) { return card ? card->findChild<QWidget *>(QStringLiteral("inboxQuickViewFade")) : nullptr; };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        panel->list()->listArea()->revealTop(firstRowOf(panel, false));
        clickRow(panel, firstRowOf(panel, false));
        ASSERT_TRUE(test::spinUntil([&] { return panel->quickViewCard() != nullptr; }, 5s));
        QPointer<QWidget> card = panel->quickViewCard();
        EXPECT_TRUE(fadeOn(card)) << "the card comes in under a cover";
        ASSERT_TRUE(test::spinUntil([&] { return !fadeOn(card); }, 2s)) << "the cover clears";
        EXPECT_TRUE(card->isVisible());
        key(Qt::Key_Escape);
        EXPECT_EQ(panel->quickView(), nullptr) << "closed at once for the panel";
        ASSERT_TRUE(card) << "the card stays while it fades out";
        EXPECT_TRUE(fadeOn(card));
        ASSERT_TRUE(test::spinUntil([&] { return card.isNull(); }, 2s)) << "then it is gone";
    }
}

// The drag-and-drop tip stands above the demo day until the person presses "Got it"; it
// stays away when the list is built again (a filter chip), and the rows stay usable.
TEST(InboxWalkthrough, TheDragTipStandsAboveTheDayUntilItIsDismissed)
{
    StartedProgram program;
    ui::RootHost &window = program.window;
    root::SplashGate *gate = program.gate;
    Panel *panel = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        panel = test::runningContainer(gate) ? homePanel(window) : nullptr;
        return panel && itemRows(panel) > 0;
    }, 30s)) << qPrintable(gate->splash()->failureText());
    closeStartGates(window);

    // 1. The tip, with its title, above the list.
    ASSERT_TRUE(panel->dragTip());
    EXPECT_TRUE(panel->dragTip()->isVisible());
    QStringList texts;
    for (ui::TextLabel *label : panel->dragTip()->findChildren<ui::TextLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Drag and drop task creation"))) << qPrintable(texts.join(" | "));
    EXPECT_LT(panel->dragTip()->mapTo(panel, QPoint(0, 0)).y(), panel->list()->mapTo(panel, QPoint(0, 0)).y());
    grabStep(window, QStringLiteral("15-drag-tip"));

    // 2. "Got it" takes it away.
    QTest::mouseClick(panel->dragTip()->button(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !panel->dragTip() || !panel->dragTip()->isVisible(); }, 3s))
        << "the tip goes once it is dismissed";

    // 3. A rebuilt list does not bring it back, and a row still opens.
    ui::QuorinButton *mailChip = nullptr;
    for (ui::QuorinButton *each : panel->filterChips()) {
        if (each->objectName() == QStringLiteral("inboxFilterChip_Mail"))
            mailChip = each;
    }
    ASSERT_TRUE(mailChip);
    QTest::mouseClick(mailChip, Qt::LeftButton);
    ASSERT_EQ(panel->itemFilter(), InboxFilterType::mail);
    EXPECT_TRUE(!panel->dragTip() || !panel->dragTip()->isVisible());
    const int mailRow = firstRowOf(panel, false);
    ASSERT_GE(mailRow, 0);
    clickRow(panel, mailRow);
    ASSERT_TRUE(test::spinUntil([&] { return panel->quickView() != nullptr; }, 5s));
    grabStep(window, QStringLiteral("16-after-drag-tip"));
}
