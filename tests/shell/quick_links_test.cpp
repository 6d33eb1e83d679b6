/*
 * Checks the sidebar's quick links from pure rules up to live widgets. Table tests first cover
 * labels, the source of the list, the reconnect flag, slot arithmetic, moves and keys, with plain
 * values and no window. The fixtures built on ShellTest then sign a user in, create an area or a
 * sidebar on the page, and drive it with mouse events or changed records. Results are read back
 * from the row names, the `opened` list and the stored user. Widget tests call flush() between a
 * change and the checks on it, and clicks and drags also call advance().
 */
#include "app/shell/quick_link_area.h"
#include "app/shell/profile_menu.h"
#include "app/shell/quick_links.h"
#include "app/shell/shell_sidebar.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "shell_fixture.h"

#include <QMouseEvent>

namespace quorin::shell::test {
namespace {

// Builds an entry in which the title, link and favicon keys are all present, even when title or
// favicon has no value. A null title and an empty one are therefore different inputs, and the
// label test uses both.
QuickLink link(const QString &address, std::optional<QString> title = std::nullopt,
               std::optional<QString> favicon = std::nullopt)
{
    return QuickLink{{QStringLiteral("title"), title}, {QStringLiteral("link"), address},
                     {QStringLiteral("favicon"), favicon}};
}

// The entries have no title, so they are told apart by address. Addresses repeat after nine (`i %
// 9`), so a test that compares orders must ask for nine or fewer, or a moved entry could look like
// its double.
QList<QuickLink> workLinks(int count)
{
    const char *pages[] = {"https://www.figma.com/files/recent", "https://linear.app/acme/inbox",
                           "https://docs.google.com/document/d/roadmap", "https://www.notion.so/acme/Team-wiki",
                           "https://app.hubspot.com/contacts", "https://vercel.com/acme/web",
                           "https://www.atlassian.com/software/jira", "https://calendly.com/dana-whitfield",
                           "https://miro.com/app/board/planning"};
    QList<QuickLink> links;
    for (int i = 0; i < count; ++i)
        links.append(link(QString::fromLatin1(pages[i % 9])));
    return links;
}

// Reduces a list to its addresses in order, so a comparison ignores titles and favicons. An absent
// list and an empty one both give an empty result; a test that must tell them apart can't rely on
// this helper.
QStringList addresses(const std::optional<QList<QuickLink>> &links)
{
    QStringList list;
    for (const QuickLink &entry : links.value_or(QList<QuickLink>()))
        list.append(quickLinkText(entry, QStringLiteral("link")));
    return list;
}

OAuthEntity account(const char *email, bool needReAuth)
{
    OAuthEntity entity;
    entity.email = QString::fromLatin1(email);
    entity.needReAuth = needReAuth;
    return entity;
}

TEST(QuickLinkRulesTest, ALinkIsLabelledByItsTitleElseByItsShortForm)
{
    struct Case {
        QuickLink entry;
        QString label;
    };
    const Case cases[] = {
        {link(QStringLiteral("https://www.figma.com/files"), QStringLiteral("")), QStringLiteral("figma.com/files")},
        {link(QStringLiteral("http://news.ycombinator.com")), QStringLiteral("news.ycombinator.com")},
        {link(QStringLiteral("https://linear.app"), QStringLiteral("Roadmap")), QStringLiteral("Roadmap")},
        // Every occurrence goes, not only the leading one.
        {link(QStringLiteral("https://www.example.com/?next=https://www.other.org")),
         QStringLiteral("example.com/?next=other.org")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(quickLinkLabel(c.entry), c.label) << quickLinkText(c.entry, QStringLiteral("link")).toStdString();
}

// The two lists differ in length, two entries against five, so a result taken from the wrong
// source shows up although both start with the same addresses.
TEST(QuickLinkRulesTest, TheUsersListWinsEvenWhenEmptyAndThePreferencesAreOnlyAFallback)
{
    const QList<QuickLink> mine = workLinks(2);
    const QList<QuickLink> device = workLinks(5);
    UserEntity withList;
    withList.quickLinks = mine;
    // This optional holds a list with nothing in it, unlike `without`, whose optional stays unset.
    // That difference decides whether the device's links appear.
    UserEntity withEmpty;
    withEmpty.quickLinks = QList<QuickLink>();
    UserEntity without;
    LocalPrefEntity prefs;
    prefs.quickLinks = device;
    LocalPrefEntity noLinks;

    // The user is held by reference and the preferences by pointer, so the records above must
    // outlive the table.
    struct Case {
        const char *what;
        const UserEntity &user;
        const LocalPrefEntity *prefs;
        QList<QuickLink> expected;
    };
    const Case cases[] = {
        {"the user's list", withList, &prefs, mine},
        {"an empty user list hides the device's", withEmpty, &prefs, {}},
        {"no user list: the device's", without, &prefs, device},
        {"neither", without, &noLinks, {}},
        {"preferences not loaded", without, nullptr, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(addresses(quickLinksOf(c.user, c.prefs)), addresses(c.expected)) << c.what;
}

// Mail, messenger and calendar lists are searched separately, and one flagged account in one of
// them is enough. Preferences that are not loaded arrive as a null pointer and raise nothing.
TEST(QuickLinkRulesTest, AnyAccountThatMustBeConnectedAgainRaisesTheReconnectFlag)
{
    struct Case {
        const char *what;
        std::optional<LocalPrefEntity> prefs;
        bool needsReconnect;
    };
    LocalPrefEntity fine;
    fine.mailOAuths = QList<OAuthEntity>{account("dana@acme.com", false)};
    fine.calendarOAuths = QList<OAuthEntity>{account("dana@acme.com", false)};
    // The flagged account comes second, behind a fine one, so a check that stops at the first
    // entry fails here.
    LocalPrefEntity mail = fine;
    mail.mailOAuths = QList<OAuthEntity>{account("dana@acme.com", false), account("dana@gmail.com", true)};
    LocalPrefEntity chat = fine;
    chat.messengerOAuths = QList<OAuthEntity>{account("dana@acme.com", true)};
    LocalPrefEntity calendar = fine;
    calendar.calendarOAuths = QList<OAuthEntity>{account("dana@acme.com", true)};
    const Case cases[] = {
        {"not loaded", std::nullopt, false},
        {"every account fine", fine, false},
        {"a mail account", mail, true},
        {"a chat account", chat, true},
        {"a calendar account", calendar, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(accountNeedsReconnect(c.prefs ? &*c.prefs : nullptr), c.needsReconnect) << c.what;
}

// The height is divided by the row height, 40 or 44 when collapsed, rounded down, and one row is
// given up for the last button. 80 gives 2 - 1 = 1 and 79 gives 1 - 1 = 0. At 39 the result would
// be -1, and it is held at 0.
TEST(QuickLinkRulesTest, TheAreaKeepsOneSlotForItsLastButton)
{
    struct Case {
        double height;
        bool collapsed;
        int slots;
    };
    const Case cases[] = {
        {300, false, 6}, // 300 / 40 = 7.5
        {300, true, 5},  // 300 / 44 = 6.8
        {80, false, 1},
        {79, false, 0},
        {39, false, 0},
        {0, true, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(quickLinkSlots(c.height, c.collapsed), c.slots) << c.height << (c.collapsed ? " collapsed" : "");

    // The links shown are the smaller of the two numbers. The last button is `more` just when
    // links exceed slots: 8 in 6 hides two, while 6 in 6 hides none and ends in `add`. With no
    // slots at all, three links still give `more` and zero links give `add`.
    struct Items {
        int links;
        int slots;
        int shown;
        QuickLinkMarker last;
    };
    const Items items[] = {
        {8, 6, 6, QuickLinkMarker::more},
        {6, 6, 6, QuickLinkMarker::add},
        {2, 6, 2, QuickLinkMarker::add},
        {3, 0, 0, QuickLinkMarker::more},
        {0, 0, 0, QuickLinkMarker::add},
    };
    for (const Items &c : items) {
        EXPECT_EQ(shownQuickLinkCount(c.links, c.slots), c.shown) << c.links << " in " << c.slots;
        EXPECT_EQ(quickLinkMarker(c.links, c.slots), c.last) << c.links << " in " << c.slots;
    }
}

// `to` is the index in the list after the entry was taken out. For 0 -> 2, removing entry 0 leaves
// 1, 2, 3, and inserting at index 2 gives 1, 2, 0, 3. Equal indices leave the order as it was.
TEST(QuickLinkRulesTest, AMoveTakesTheEntryOutAndPutsItBackAtItsNewPlace)
{
    const QList<QuickLink> four = workLinks(4);
    struct Case {
        int from;
        int to;
        QList<int> order;
    };
    const Case cases[] = {
        {0, 2, {1, 2, 0, 3}},
        {3, 0, {3, 0, 1, 2}},
        {1, 1, {0, 1, 2, 3}},
        {2, 3, {0, 1, 3, 2}},
    };
    for (const Case &c : cases) {
        QList<QuickLink> expected;
        // `order` holds indices into the original list, so the expected list is built without the
        // function under test.
        for (int i : c.order)
            expected.append(four[i]);
        EXPECT_EQ(addresses(movedQuickLinks(four, c.from, c.to)), addresses(expected)) << c.from << " -> " << c.to;
    }
    // A drop opens the link when it has a start index, ends on that same index and the last
    // argument is true. Failing one of the three is enough to open nothing.
    EXPECT_TRUE(dropOpensLink(2, 2, true));
    EXPECT_FALSE(dropOpensLink(2, 3, true));
    EXPECT_FALSE(dropOpensLink(std::nullopt, 0, true));
    EXPECT_FALSE(dropOpensLink(1, 1, false));
}

// An item's key joins address, title, favicon and position, and writes a missing favicon as
// "null". The position keeps two entries with equal contents apart.
TEST(QuickLinkRulesTest, TheNamesOfItemsAndListsChangeWithWhatTheyShow)
{
    EXPECT_EQ(quickLinkKey(link(QStringLiteral("https://linear.app"), QStringLiteral("Linear")), 2),
              QStringLiteral("quick_link_key_https://linear.app_Linear_null_2"));
    // The second number is optional and leaves no trailing underscore when omitted. The area test
    // below meets the first key with seven rows, last button included, and six slots.
    EXPECT_EQ(quickLinkListKey(7, 6), QStringLiteral("quick_link_side_bar_list_view:7_6"));
    EXPECT_EQ(quickLinkListKey(3), QStringLiteral("quick_link_side_bar_list_view:3"));
}

class OpenQuickLinkTest : public ShellTest {};

TEST_F(OpenQuickLinkTest, OnlyWebPagesOpenFromTheStoredList)
{
    struct Case {
        const char *link;
        bool opens;
    };
    const Case cases[] = {
        {"https://linear.app/acme/inbox", true},
        {"http://intranet.acme.com/handbook", true},
        {"HTTPS://WWW.FIGMA.COM/files", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(document.cookie)", false},
        {"mailto:dana@acme.com", false},
        {"ftp://files.acme.com/drop", false},
        {"slack://open?team=T024", false},
        {"https://", false},
        {"", false},
    };
    for (const Case &c : cases) {
        // Openings pile up in the fixture, so the list is emptied before each case for the count
        // of 0 or 1 to hold.
        opened.clear();
        EXPECT_EQ(openQuickLink(QString::fromLatin1(c.link)), c.opens) << c.link;
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.link;
    }
}

class QuickLinkAreaTest : public ShellTest {
protected:
    // The override replaces the base SetUp, which has to be called by hand. The 1200 pixel width
    // lies above the 900 limit of the narrow sidebar, and the tests below count on rows of 40
    // pixels.
    void SetUp() override
    {
        ShellTest::SetUp();
        resizeWindow(1200, 800);
    }
    QuickLinkArea *area(int height)
    {
        auto *made = new QuickLinkArea(*container, page);
        made->setGeometry(10, 10, 72, height);
        made->show();
        flush();
        return made;
    }
    void signInWith(QList<QuickLink> links)
    {
        UserEntity user = realUser();
        user.quickLinks = std::move(links);
        signIn(user);
    }
    // The last button is a row too, so the result is one longer than the number of links shown.
    static QStringList rowNames(const QuickLinkList *list)
    {
        QStringList names;
        for (const ui::PopupAnchor *row : list->rows())
            names.append(row->objectName());
        return names;
    }
    // The pointer's events as the window delivers them to the pressed button: global
    // positions follow the pointer while the button itself moves with the drag.
    static void send(QWidget *target, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
    {
        // A move reports no button of its own and carries the held one in `buttons`; a press or
        // release names the left button. The local position is worked out anew for each event,
        // because the target may have moved since the last one.
        QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    // Presses the row's button, moves the pointer by `dy` in a few steps and lets go.
    void drag(ui::PopupAnchor *row, int dy)
    {
        ui::QuorinButton *button = row->button();
        // The start is taken once, before the press. Reading it again during the drag would add
        // the button's own movement to the pointer's.
        const QPoint start = button->mapToGlobal(button->rect().center());
        send(button, QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(button, QEvent::MouseMove, start + QPoint(0, dy * step / 4), Qt::LeftButton);
        send(button, QEvent::MouseButtonRelease, start + QPoint(0, dy), Qt::NoButton);
        advance(300);
        flush();
    }
};

// Eight links in six slots leave two for the popup, whose keys count from 0 again: links 6 and 7
// become positions 0 and 1. The popup ends in its own add button, named differently from the
// sidebar's.
TEST_F(QuickLinkAreaTest, ThreeHundredPixelsShowSixLinksAndMoreWhosePopupListsTheRest)
{
    const QList<QuickLink> links = workLinks(8);
    signInWith(links);
    QuickLinkArea *shown = area(300);
    EXPECT_EQ(shown->slots(), 6);
    EXPECT_EQ(shown->listKey(), QStringLiteral("quick_link_side_bar_list_view:7_6"));
    const QStringList names = rowNames(shown->list());
    ASSERT_EQ(names.size(), 7);
    EXPECT_EQ(names.first(), quickLinkKey(links[0], 0));
    EXPECT_EQ(names.last(), QStringLiteral("quick_link_key_more"));

    QTest::mouseClick(shown->list()->rows().last()->button(), Qt::LeftButton);
    advance(300);
    flush();
    ASSERT_EQ(root->routes().size(), 2);
    auto *menu = root->topRoute()->findChild<MoreQuickLinksMenu *>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(rowNames(menu->list()), (QStringList{quickLinkKey(links[6], 0), quickLinkKey(links[7], 1),
                                                   QStringLiteral("quick_link_key_add_link_in_popup")}));
}

TEST_F(QuickLinkAreaTest, AnExactFitEndsInAddAndLessThanOneSlotLeavesOnlyTheLastButton)
{
    signInWith(workLinks(6));
    QuickLinkArea *exact = area(300);
    EXPECT_EQ(rowNames(exact->list()).size(), 7);
    EXPECT_EQ(rowNames(exact->list()).last(), QStringLiteral("quick_link_key_add"));

    QuickLinkArea *tiny = area(30);
    EXPECT_EQ(rowNames(tiny->list()), QStringList{QStringLiteral("quick_link_key_more")});

    // The slots follow the height the area is given.
    tiny->resize(72, 130);
    // 130 / 40 gives three whole rows, one of them for the last button, so two links and three
    // rows remain.
    flush();
    EXPECT_EQ(tiny->slots(), 2);
    EXPECT_EQ(rowNames(tiny->list()).size(), 3);
}

// 14 pixels are less than half a row, so the link lands where it started and counts as opened.
// Comparing with a list of one address also catches a second opening by the button's own click.
TEST_F(QuickLinkAreaTest, AClickOpensTheLinkAndASmallDragDroppedInPlaceOpensItOnce)
{
    const QList<QuickLink> links = workLinks(3);
    signInWith(links);
    QuickLinkArea *shown = area(300);
    QTest::mouseClick(shown->list()->rows()[1]->button(), Qt::LeftButton);
    advance(300);
    flush();
    EXPECT_EQ(opened, QStringList{quickLinkText(links[1], QStringLiteral("link"))});

    opened.clear();
    drag(shown->list()->rows()[0], 14);
    EXPECT_EQ(opened, QStringList{quickLinkText(links[0], QStringLiteral("link"))});
    EXPECT_FALSE(shown->list()->dragStartIndex());
    EXPECT_EQ(addresses(user().quickLinks), addresses(links)) << "nothing moved";
}

// 80 pixels move the first link down two places, which gives the order 1, 2, 0, 3. The second drag
// takes the new first row, link 1, and its 400 pixels would pass ten rows; it is held at index 3,
// giving 2, 0, 3, 1.
TEST_F(QuickLinkAreaTest, DraggingALinkDownStoresTheNewOrderOnTheUser)
{
    const QList<QuickLink> links = workLinks(4);
    signInWith(links);
    QuickLinkArea *shown = area(300);
    drag(shown->list()->rows()[0], 80); // two rows of 40 pixels
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(addresses(user().quickLinks), addresses(movedQuickLinks(links, 0, 2)));
    // The area shows the stored order.
    EXPECT_EQ(rowNames(shown->list()).first(), quickLinkKey(links[1], 0));

    // The last button takes no drop: a drag past it ends on the last link.
    drag(shown->list()->rows()[0], 400);
    EXPECT_EQ(addresses(user().quickLinks), addresses(movedQuickLinks(movedQuickLinks(links, 0, 2), 0, 3)));
}

// The menu starts at index 6, so seven links leave it one. Storing six leaves none, and the route
// closes in answer to the stored change, without a click in the popup.
TEST_F(QuickLinkAreaTest, TheMorePopupClosesItselfOnceNoLinkIsLeftBeyondTheSidebar)
{
    signInWith(workLinks(7));
    area(300);
    auto *route = ui::pushDismissBarrierRoute({}, [this] { return new MoreQuickLinksMenu(*container, 6); });
    flush();
    ASSERT_FALSE(route->isClosed());
    QList<QuickLink> fewer = workLinks(7);
    fewer.removeLast();
    storeQuickLinks(*container, fewer);
    flush();
    EXPECT_TRUE(route->isClosed());
}

class ShellSidebarTest : public ShellTest {
protected:
    // The width is left as the sidebar set it, since a test checks it; only position and height
    // are imposed.
    ShellSidebar *sidebar()
    {
        auto *made = new ShellSidebar(*container, {TabType::home, TabType::task, TabType::mail}, page);
        made->setGeometry(0, 0, made->width(), 560);
        made->show();
        flush();
        return made;
    }
};

// The limit is inclusive: 900 gives 48 pixels and 901 gives 72, on the same widget without
// rebuilding it. Signing in likewise adds the area to the existing sidebar.
TEST_F(ShellSidebarTest, TheSidebarIsFortyEightPixelsWideAtNineHundredAndHasQuickLinksOnlyWhenSignedIn)
{
    resizeWindow(900);
    ShellSidebar *shown = sidebar();
    EXPECT_EQ(shown->width(), 48);
    EXPECT_EQ(shown->tabButtons().size(), 3);
    EXPECT_FALSE(shown->quickLinkArea());
    resizeWindow(901);
    EXPECT_EQ(shown->width(), 72);

    signIn();
    EXPECT_TRUE(shown->quickLinkArea());
    shown->setTabs({TabType::home, TabType::messages, TabType::mail, TabType::calendar, TabType::global});
    flush();
    EXPECT_EQ(shown->tabButtons().size(), 4) << "global is never shown";
}

// The second record clears the flag, so the dot must go as well as come. isVisible() also needs
// visible parents, which is why the sidebar is shown first.
TEST_F(ShellSidebarTest, TheReconnectDotShowsWhileAnyAccountMustBeConnectedAgain)
{
    ShellSidebar *shown = sidebar();
    LocalPrefEntity record;
    record.mailOAuths = QList<OAuthEntity>{account("dana@acme.com", false), account("dana.w@gmail.com", true)};
    setPrefs(record);
    EXPECT_TRUE(shown->showsReconnectDot());
    EXPECT_TRUE(shown->reconnectDot()->isVisible());
    record.mailOAuths = QList<OAuthEntity>{account("dana@acme.com", false), account("dana.w@gmail.com", false)};
    setPrefs(record);
    EXPECT_FALSE(shown->showsReconnectDot());
    EXPECT_FALSE(shown->reconnectDot()->isVisible());
}

} // namespace
} // namespace quorin::shell::test
