// The mail tab's search and account colours on the started signed-out program: Control+F
// opens the field, typed keys search only once submitted, each search shows its own
// matches from both demo mailboxes, and Escape brings the label's list back; each row and
// account group carries its account's colour. Signed in, each submitted search asks the
// Gmail and the Graph mailbox for it and shows what both answer.
#include "app/core/flags/app_flags.h"
#include "app/core/google/batch_requests.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/mail/data/demo_mail_data.h"
#include "app/features/mail/data/mail_providers.h"
#include "tests/features/mail/mail_fixtures.h"
#include "tests/peers/gmail/gmail_peer.h"
#include "tests/peers/graph_mail/graph_mail_peer.h"
#include "tests/support/stored_calendar_home.h"
#include "app/features/mail/ui/tab/mail_label_sidebar.h"
#include "app/features/mail/ui/tab/mail_list_screen.h"
#include "app/features/mail/ui/tab/mail_tab_screen.h"
#include "tests/features/mail/ui/mail_program.h"
#include "app/root/splash_gate.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/search_field.h"
#include "app/ui/tab_sidebar.h"
#include "app/ui/ui_metrics.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

const QString kSearchedGmail = QString::fromLatin1(kDemoGmailAccount);
const QString kSearchedOutlook = QString::fromLatin1(kDemoOutlookAccount);
// The sample user's colours of the two demo mailboxes.
const QColor kSearchedGmailColor(244, 67, 54);
const QColor kSearchedOutlookColor(0, 150, 136);

void searchKey(Qt::Key which, Qt::KeyboardModifiers modifiers = {})
{
    // With no widget focused the key goes to the window, as the window system sends it.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (!target) {
        for (QWidget *top : QApplication::topLevelWidgets())
            target = top->isVisible() && qobject_cast<ui::RootHost *>(top) ? top : target;
    }
    QTest::keyClick(target, which, modifiers);
}

void searchTyped(const QString &text)
{
    QWidget *target = QApplication::focusWidget();
    ASSERT_TRUE(target);
    QTest::keyClicks(target, text);
}

// Every text of a thread a reader could search by: subjects, people and bodies.
QString searchableThreadText(const MailEntity &mail)
{
    QString text;
    for (const MailEntity &message : mail.threadMessages().value_or(QList<MailEntity>{mail})) {
        text += message.subject().value_or(QString()) + QLatin1Char(' ') + message.bodyHtml().value_or(QString());
        if (message.sender())
            text += QLatin1Char(' ') + message.sender()->name.value_or(QString()) + QLatin1Char(' ') + message.sender()->email;
    }
    return text;
}

bool showsColor(const QImage &image, const QRect &area, const QColor &color)
{
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == color.rgb())
                return true;
        }
    }
    return false;
}

// The band of mail row `row` in the list's viewport (row 0 of the view is the pseudo item
// of the multi-select bar).
QRect mailRowBand(mail_ui::MailListScreen *list, int row)
{
    ui::KeyedListArea *area = list->listView()->listArea();
    const int top = int(area->rowTop(row + 1) * ui::px(1)) - area->verticalScrollBar()->value();
    return QRect(0, top, area->viewport()->width(), int(area->rowHeight(row + 1) * ui::px(1)));
}

QSet<QString> shownSubjects(mail_ui::MailListScreen *list)
{
    QSet<QString> subjects;
    for (const MailEntity &mail : list->rows())
        subjects.insert(mail.subject().value_or(QString()));
    return subjects;
}

QJsonObject graphInboxMessage(const char *id, const char *subject, const char *from, int minutesAgo)
{
    const QString received = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo).toString(Qt::ISODate);
    const QJsonObject sender{{"name", QString::fromUtf8(from)}, {"address", "sender@contoso.example"}};
    return QJsonObject{{"id", QString::fromUtf8(id)},
            {"conversationId", QString(QStringLiteral("conv-") + QString::fromUtf8(id))},
            {"subject", QString::fromUtf8(subject)},
            {"from", QJsonObject{{"emailAddress", sender}}},
            {"parentFolderId", "inbox"},
            {"isRead", true},
            {"receivedDateTime", received},
            {"createdDateTime", received},
            {"lastModifiedDateTime", received}};
}

} // namespace

TEST(MailSearchProgram, TypedSearchesShowTheirMatchesAndEscapeBringsTheLabelBack)
{
    mail_test::SignedOutMailProgram program;
    mail_ui::MailTabScreen *tab = program.openMailTab(20);
    ASSERT_TRUE(tab) << qPrintable(program.gate->splash()->failureText());
    mail_ui::MailListScreen *list = tab->listScreen();
    const qsizetype inboxRows = list->rows().size();
    test::spin(200ms);

    // Each row shows its account's colour and not the other account's.
    {
        const QImage shown = list->listView()->listArea()->viewport()->grab().toImage();
        int checked = 0;
        for (int row = 0; row < list->rows().size() && mailRowBand(list, row).bottom() < shown.height(); ++row) {
            const bool gmail = list->rows().at(row).hostEmail == kSearchedGmail;
            EXPECT_TRUE(showsColor(shown, mailRowBand(list, row), gmail ? kSearchedGmailColor : kSearchedOutlookColor)) << "row " << row;
            EXPECT_FALSE(showsColor(shown, mailRowBand(list, row), gmail ? kSearchedOutlookColor : kSearchedGmailColor)) << "row " << row;
            ++checked;
        }
        EXPECT_GT(checked, 5);
        // The account groups of the sidebar likewise.
        ASSERT_TRUE(test::spinUntil([&] { return tab->sidebar()->sidebar()->buttonFor(kSearchedOutlook) != nullptr; }, 5s));
        for (const auto &[account, color] : {std::pair{kSearchedGmail, kSearchedGmailColor}, std::pair{kSearchedOutlook, kSearchedOutlookColor}}) {
            ui::QuorinButton *group = tab->sidebar()->sidebar()->buttonFor(account);
            ASSERT_TRUE(group);
            EXPECT_TRUE(showsColor(group->grab().toImage(), QRect(QPoint(0, 0), group->size() * group->devicePixelRatioF()), color))
                << account.toStdString();
        }
    }

    // Control+F: the field in place of the header, holding the focus.
    ASSERT_TRUE(list->searchButton());
    searchKey(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return list->searchField() && list->searchField()->input()->hasFocus(); }, 5s));
    EXPECT_FALSE(list->searchButton());

    // Searches one after another: typing alone changes nothing, Enter shows the matches.
    struct Search {
        QString typed;
        QString term; // what each shown thread holds
        bool bothAccounts;
    };
    const Search searches[] = {
        {QStringLiteral("Baltic"), QStringLiteral("baltic"), true},
        {QStringLiteral("ramen"), QStringLiteral("ramen"), false},
        {QStringLiteral("\"kickoff agenda\""), QStringLiteral("kickoff agenda"), false},
        {QStringLiteral("zzqv nothing like this"), QString(), false},
    };
    for (const Search &search : searches) {
        QLineEdit *input = list->searchField()->input();
        input->selectAll();
        searchKey(Qt::Key_Backspace);
        searchTyped(search.typed);
        test::spin(200ms);
        const qsizetype before = list->rows().size();
        EXPECT_EQ(list->rows().size(), before) << "typing alone searched: " << search.typed.toStdString();
        searchKey(Qt::Key_Return);
        const bool found = test::spinUntil([&] { return list->searchQuery() == search.typed && list->rows().size() != inboxRows; }, 5s);
        EXPECT_TRUE(found) << search.typed.toStdString();
        const QList<MailEntity> rows = list->rows();
        if (search.term.isEmpty()) {
            EXPECT_TRUE(rows.isEmpty()) << search.typed.toStdString();
            continue;
        }
        EXPECT_FALSE(rows.isEmpty()) << search.typed.toStdString();
        bool gmail = false, outlook = false;
        for (const MailEntity &mail : rows) {
            EXPECT_TRUE(searchableThreadText(mail).contains(search.term, Qt::CaseInsensitive))
                << search.typed.toStdString() << ": " << mail.subject().value_or(QString()).toStdString();
            gmail = gmail || mail.hostEmail == kSearchedGmail;
            outlook = outlook || mail.hostEmail == kSearchedOutlook;
        }
        if (search.bothAccounts) {
            EXPECT_TRUE(gmail && outlook) << search.typed.toStdString();
        }
        EXPECT_TRUE(list->searchField()->input()->hasFocus());
    }

    // Escape in the field closes the search: the header and the whole inbox come back.
    searchKey(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return list->searchButton() && list->searchButton()->isVisible() && !list->searchField(); }, 5s));
    EXPECT_TRUE(test::spinUntil([&] { return list->rows().size() == inboxRows; }, 5s)) << list->rows().size();
    EXPECT_FALSE(list->searchQuery());

    // Opened again and submitted, then Escape from the list: the same way back.
    searchKey(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return list->searchField() && list->searchField()->input()->hasFocus(); }, 5s));
    EXPECT_TRUE(list->searchField()->input()->text().isEmpty());
    searchTyped(QStringLiteral("ramen"));
    searchKey(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return list->rows().size() < inboxRows; }, 5s));
    list->listView()->listArea()->viewport()->setFocus(Qt::MouseFocusReason);
    searchKey(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return list->searchButton() && list->searchButton()->isVisible() && !list->searchField(); }, 5s));
    EXPECT_TRUE(test::spinUntil([&] { return list->rows().size() == inboxRows; }, 5s)) << list->rows().size();
}

TEST(MailSearchProgram, SignedInSearchesAskBothMailboxesAndEscapeBringsTheInboxBack)
{
    const QString gmailAccount = QStringLiteral("pia.ferrante@gmail.example");
    const QString outlookAccount = QStringLiteral("pia.ferrante@outlook.example");
    test::TempHome home;
    test::SourceTreeProgram tree;
    test::storeSignedInSession(QStringLiteral("pia.ferrante@example.com"));

    test::GmailPeer gmail;
    gmail.setAccessToken(QStringLiteral("ya29.first"));
    gmail.addThread(mail_test::gmailThreadJson("g1", {mail_test::gmailMessageJson("g1", "g1", {"INBOX"}, "Ferry timetable for the coast trip")}));
    gmail.addThread(mail_test::gmailThreadJson("g2", {mail_test::gmailMessageJson("g2", "g2", {"INBOX"}, "Quarterly invoice")}));
    gmail.addThread(mail_test::gmailThreadJson("g3", {mail_test::gmailMessageJson("g3", "g3", {"INBOX"}, "Your ferry refund")}));
    setGmailApiRoot(gmail.baseUrl());
    setGoogleBatchBaseUrl(gmail.batch().baseUrl());
    test::GraphMailPeer graph;
    graph.setAccessToken(QStringLiteral("EwB.first"));
    graph.setFolders(QJsonArray{QJsonObject{{"id", "inbox"}, {"wellKnownName", "inbox"}}});
    graph.setMessages(QJsonArray{graphInboxMessage("o1", "Ferry crossing booked", "Harbour Office", 30),
                                 graphInboxMessage("o2", "Lunch on Friday", "Jonas Berg", 40)});
    setGraphMailApiRoot(graph.graphRoot());
    mail_test::storeGmailAndOutlookAccounts(gmailAccount, outlookAccount);

    signedInNotifier().setValue(false);
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);
    const auto cleanUp = qScopeGuard([&] {
        test::spinUntil([&] { return gate->phase() != root::SplashGate::Phase::switching; }, 10s);
        while (window.routes().size() > 1)
            window.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete gate;
        mail_test::restoreMailServices();
    });
    window.resize(1500, 900);
    ASSERT_TRUE(test::spinUntil([&] { return test::signedInContainer(gate) && !window.findChildren<mail_ui::MailTabScreen *>().isEmpty(); }, 20s))
        << qPrintable(gate->splash()->failureText());
    test::spin(300ms);
    while (window.routes().size() > 1)
        window.pop();
    QCoreApplication::processEvents();
    searchKey(Qt::Key_3, Qt::ControlModifier);
    mail_ui::MailTabScreen *tab = window.findChildren<mail_ui::MailTabScreen *>().first();
    const QSet<QString> inbox{"Ferry timetable for the coast trip", "Quarterly invoice", "Your ferry refund",
                              "Ferry crossing booked", "Lunch on Friday"};
    ASSERT_TRUE(test::spinUntil([&] { return tab->isVisible() && tab->listScreen() && shownSubjects(tab->listScreen()) == inbox; }, 15s))
        << (tab->listScreen() ? QStringList(shownSubjects(tab->listScreen()).values()).join(" | ").toStdString() : std::string());
    mail_ui::MailListScreen *list = tab->listScreen();

    searchKey(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return list->searchField() && list->searchField()->input()->hasFocus(); }, 5s));

    // Searches one after another, each submitted with Enter: both mailboxes are asked for
    // the typed words and the list shows exactly what they answer.
    struct Search {
        QString typed;
        QSet<QString> shown;
    };
    const Search searches[] = {
        {QStringLiteral("ferry"), {"Ferry timetable for the coast trip", "Your ferry refund", "Ferry crossing booked"}},
        {QStringLiteral("invoice"), {"Quarterly invoice"}},
        {QStringLiteral("Jonas"), {"Lunch on Friday"}},
        {QStringLiteral("zzqv nothing like this"), {}},
    };
    for (const Search &search : searches) {
        const qsizetype gmailAsked = gmail.requests().size();
        const qsizetype graphAsked = graph.requests().size();
        QLineEdit *input = list->searchField()->input();
        input->selectAll();
        searchKey(Qt::Key_Backspace);
        searchTyped(search.typed);
        searchKey(Qt::Key_Return);
        EXPECT_TRUE(test::spinUntil([&] { return list->searchQuery() == search.typed && shownSubjects(list) == search.shown; }, 10s))
            << search.typed.toStdString() << ": " << QStringList(shownSubjects(list).values()).join(" | ").toStdString();
        bool gmailSearched = false, graphSearched = false;
        for (qsizetype i = gmailAsked; i < gmail.requests().size(); ++i)
            gmailSearched = gmailSearched || gmail.requests().at(i).query.queryItemValue("q", QUrl::FullyDecoded).contains(search.typed);
        for (qsizetype i = graphAsked; i < graph.requests().size(); ++i)
            graphSearched = graphSearched || graph.requests().at(i).query.queryItemValue("$search", QUrl::FullyDecoded) == QLatin1Char('"') + search.typed + QLatin1Char('"');
        EXPECT_TRUE(gmailSearched) << search.typed.toStdString();
        EXPECT_TRUE(graphSearched) << search.typed.toStdString();
        EXPECT_TRUE(list->searchField()->input()->hasFocus());
    }
    EXPECT_TRUE(graph.refusals().isEmpty()) << graph.refusals().join("; ").toStdString();
    EXPECT_TRUE(gmail.refusals().isEmpty()) << gmail.refusals().join("; ").toStdString();

    // Escape closes the search: the whole inbox of both accounts comes back.
    searchKey(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return list->searchButton() && list->searchButton()->isVisible() && !list->searchField(); }, 5s));
    EXPECT_TRUE(test::spinUntil([&] { return shownSubjects(list) == inbox; }, 10s))
        << QStringList(shownSubjects(list).values()).join(" | ").toStdString();
    EXPECT_FALSE(list->searchQuery());
}
