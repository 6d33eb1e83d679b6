/*
 * Checks the adding, editing and deleting of quick links, from the functions that complete an
 * address and read a page's title and icons up to the editor's model and its widget. The fixture
 * sends page lookups through the proxy of a local peer, so made-up hosts answer with the pages a
 * test registers, each after a chosen delay. A changed link starts a title lookup and an icon
 * lookup, the model counts as loading until both are done, and confirming then writes to the
 * signed-in user's list. Tests therefore register pages before changing the link, and spin the
 * event loop before reading what a lookup brought.
 */
#include "app/shell/quick_link_editor.h"
#include "app/shell/quick_link_lookup.h"
#include "app/shell/quick_links.h"
#include "app/ui/dialogs.h"
#include "app/ui/quorin_button.h"
#include "shell_fixture.h"
#include "tests/peers/link_pages/link_page_peer.h"
#include "tests/support/hostile_html.h"
#include "app/core/state/settle_signal.h"

#include <QLineEdit>

namespace quorin::shell::test {
namespace {

using quorin::test::LinkPagePeer;
using quorin::test::spinUntil;

TEST(QuickLinkAddressTest, TypedAddressesAreCompletedAndOnlyWebAddressesUnderADomainPass)
{
    struct Case {
        // Read as Latin-1 in the loop below, so rows have to stay within ASCII to arrive as
        // written.
        const char *typed;
        std::optional<QString> stored;
    };
    const Case cases[] = {
        {"linear.app/acme/inbox", QStringLiteral("https://linear.app/acme/inbox")},
        {"https://www.figma.com/files", QStringLiteral("https://figma.com/files")},
        {"http://www.intranet.acme.com/handbook", QStringLiteral("http://intranet.acme.com/handbook")},
        {"www.notion.so/acme", QStringLiteral("https://notion.so/acme")},
        {"https://docs.acme.com:8443/a?b=c", QStringLiteral("https://docs.acme.com:8443/a?b=c")},
        {"team wiki notes", std::nullopt},
        {"https://linear.app/acme#inbox", std::nullopt},
        {"https://linear.app/#", std::nullopt},
        {"localhost:3000", std::nullopt},
        {"https://192.168.1.20/admin", std::nullopt},
        {"https://my_server.acme.com", std::nullopt},
        {"ftp://files.acme.com", std::nullopt}, // becomes https://ftp://…, which is no address
        {"javascript:alert(1)", std::nullopt},
        {"https://acme.c", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(completeQuickLink(QString::fromLatin1(c.typed)), c.stored) << c.typed;
}

// A filled Open Graph title wins even when it comes after the title element, while an empty one
// counts as missing. Runs of white space, line breaks included, shrink to one space and the ends
// are trimmed. A page without a title gives no value, which is not the same as an empty string.
TEST(PageLookupTest, TheTitleIsTheOpenGraphTitleElseTheTitleElement)
{
    struct Case {
        const char *html;
        std::optional<QString> title;
    };
    const Case cases[] = {
        {"<html><head><title>Acme Handbook</title></head></html>", QStringLiteral("Acme Handbook")},
        {"<head><title>Handbook | Acme</title><meta property='og:title' content='Acme Handbook'></head>",
         QStringLiteral("Acme Handbook")},
        {"<title>\n  Quarterly   planning\n</title>", QStringLiteral("Quarterly planning")},
        {"<head><meta property='og:title' content=''><title>Fallback</title></head>", QStringLiteral("Fallback")},
        {"<p>no head at all</p>", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pageTitleOf(QByteArray(c.html)), c.title) << c.html;
}

// The list runs from best to worst: 32x32 comes before 16x16, a sized icon before an unsized one,
// and an SVG before an unsized PNG. Stylesheet links and icons with data: or javascript: addresses
// are left out.
TEST(PageLookupTest, TheBestIconIsTheLargestResolvedAgainstThePage)
{
    // The path has two levels so that both kinds of relative address are covered: "icon.ico"
    // resolves to /handbook/icon.ico, while "/a.png" starts from the root of the host.
    const QUrl page(QStringLiteral("https://docs.acme.com/handbook/intro"));
    struct Case {
        const char *html;
        QStringList icons;
    };
    const Case cases[] = {
        {"<link rel='icon' href='/favicon-16.png' sizes='16x16'><link rel='icon' href='/favicon-32.png' sizes='32x32'>",
         {"https://docs.acme.com/favicon-32.png", "https://docs.acme.com/favicon-16.png"}},
        {"<link rel='shortcut icon' href='icon.ico'><link rel='apple-touch-icon' href='touch.png' sizes='180x180'>",
         {"https://docs.acme.com/handbook/touch.png", "https://docs.acme.com/handbook/icon.ico"}},
        {"<link rel='icon' href='/a.png'><link rel='icon' type='image/svg+xml' href='/mark.svg'>",
         {"https://docs.acme.com/mark.svg", "https://docs.acme.com/a.png"}},
        {"<link rel='icon' href='https://cdn.acme.net/i.png'><link rel='stylesheet' href='/site.css'>",
         {"https://cdn.acme.net/i.png"}},
        {"<link rel='icon' href='data:image/png;base64,iVBORw0KGgo='><link rel='icon' href='javascript:x'>", {}},
        {"<title>no icon</title>", {}},
    };
    for (const Case &c : cases) {
        QStringList found;
        for (const QUrl &url : pageIconsOf(QByteArray(c.html), page))
            found.append(url.toString());
        // Compares whole lists, so a wrong order fails as well as a missing or extra icon.
        EXPECT_EQ(found, c.icons) << c.html;
    }
}

TEST(PageLookupTest, AHostilePageIsReadWithinBounds)
{
    const QUrl page(QStringLiteral("https://docs.acme.com/"));
    // The results are dropped because only the cost of reading matters here, not what is found.
    quorin::test::expectBoundedOnHostileHtml("pageTitleOf", [](const QString &html) { (void)pageTitleOf(html.toUtf8()); });
    quorin::test::expectBoundedOnHostileHtml("pageIconsOf", [&page](const QString &html) { (void)pageIconsOf(html.toUtf8(), page); });
    // The title of a deep page is still found at its top.
    const QByteArray deep = "<title>Deep</title>" + quorin::test::unclosedDivs(50'000).toUtf8();
    EXPECT_EQ(pageTitleOf(deep), QStringLiteral("Deep"));
}

class QuickLinkEditorTest : public ShellTest {
protected:
    // The peer has to be listening before its proxy is handed to the lookups. The container is
    // made last because it carries the override, and models take their lookups from the container
    // they are given, so they must be built after this.
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(peer.isListening());
        auto lookups = std::make_shared<PageLookups>(peer.proxy());
        makeContainer({quickLinkLookupsProvider.overrideWithValue(lookups)});
    }
    // Title and icon go into the markup unescaped, so they must not hold quotes or angle brackets.
    // The icon is given relative to the host, as in "/handbook.png", which leaves its resolving to
    // the lookup.
    static QByteArray page(const char *title, const char *icon)
    {
        return QByteArray("<html><head><title>") + title + "</title><link rel='icon' href='" + icon
            + "'></head><body>…</body></html>";
    }
    // The favicon key is present but has no value, as for a link whose page offered no icon.
    static QuickLink entry(const char *address, const char *title)
    {
        return QuickLink{{QStringLiteral("title"), QString::fromLatin1(title)},
                         {QStringLiteral("link"), QString::fromLatin1(address)},
                         {QStringLiteral("favicon"), std::nullopt}};
    }
    // The order matters: tests pass positions into this list to the editor, with Linear at 0,
    // Figma at 1 and Wiki at 2.
    static QList<QuickLink> fiveLinks()
    {
        return {entry("https://linear.app/acme", "Linear"), entry("https://figma.com/files", "Figma"),
                entry("https://notion.so/acme/wiki", "Wiki"), entry("https://vercel.com/acme", "Vercel"),
                entry("https://calendly.com/dana", "Calendly")};
    }
    // A user without a list gives the same result as one with an empty list.
    static QStringList titles(const std::optional<QList<QuickLink>> &links)
    {
        QStringList list;
        for (const QuickLink &link : links.value_or(QList<QuickLink>()))
            list.append(quickLinkText(link, QStringLiteral("title")));
        return list;
    }
    void signInWith(QList<QuickLink> links)
    {
        UserEntity user = realUser();
        user.quickLinks = std::move(links);
        signIn(user);
    }
    // Without fields the editor opens in add mode. The fields are copied into the builder, so it
    // does not depend on the argument's lifetime. The result is null when the top route holds no
    // editor, which is why callers assert it first.
    QuickLinkEditor *openEditor(QuickLinkEditorFields fields = {})
    {
        ui::pushDismissBarrierRoute({}, [this, fields] { return new QuickLinkEditor(*container, fields); });
        flush();
        return root->topRoute()->findChild<QuickLinkEditor *>();
    }
    // Control is pressed and released as a key of its own around the main key, besides being set
    // as a modifier, so code that tracks held keys sees it too. The keys may close the editor, so
    // callers look at the routes and the user afterwards, not at the target.
    void pressKeys(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (modifiers & Qt::ControlModifier)
            QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(target, key, modifiers);
        QTest::keyRelease(target, key, modifiers);
        if (modifiers & Qt::ControlModifier)
            QTest::keyRelease(target, Qt::Key_Control);
        flush();
    }

    // Being a member, it exists before SetUp asks for its proxy and is destroyed only after
    // TearDown.
    LinkPagePeer peer;
};

TEST_F(QuickLinkEditorTest, ALookupFinishingAfterALaterAddressCannotOverwriteIt)
{
    // The first address typed is slow: its answers come back after the second one's.
    peer.addPage(QStringLiteral("handbook.acme.com/"), {page("Acme Handbook", "/handbook.png"), "text/html", 700});
    peer.addPage(QStringLiteral("status.acme.com/"), {page("Acme Status", "/status.png"), "text/html", 30});
    QuickLinkEditorModel model(*container, {});
    model.onLinkChanged(QStringLiteral("http://handbook.acme.com/"));
    EXPECT_TRUE(model.isLoading());
    model.onLinkChanged(QStringLiteral("http://status.acme.com/"));

    // Each address causes two requests, one for the title and one for the icon, so four answers
    // mean the slow page has been served too. Checking earlier would pass without the late answers
    // ever arriving.
    ASSERT_TRUE(spinUntil([&] { return peer.answered() == 4; }, std::chrono::seconds(10)));
    // The peer counts an answer on its own side, so the model gets a little longer to receive it
    // and, if it were wrong, to act on it.
    quorin::test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(model.link(), QStringLiteral("http://status.acme.com/"));
    EXPECT_EQ(model.title(), QStringLiteral("Acme Status"));
    EXPECT_EQ(model.favicon(), QStringLiteral("http://status.acme.com/status.png"));
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.canConfirm());
}

TEST_F(QuickLinkEditorTest, AnAddressThatIsNoLongerValidDropsItsLateAnswers)
{
    peer.addPage(QStringLiteral("handbook.acme.com/"), {page("Acme Handbook", "/handbook.png"), "text/html", 300});
    QuickLinkEditorModel model(*container, {});
    model.onLinkChanged(QStringLiteral("http://handbook.acme.com/"));
    // The space makes this no address, so the link is dropped and loading ends at once, although
    // the first lookup is still under way.
    model.onLinkChanged(QStringLiteral("http://handbook.acme.com/ notes"));
    EXPECT_FALSE(model.link());
    EXPECT_FALSE(model.isLoading());
    // The two requests of the first address still run to their end. The model has to ignore what
    // they bring, which can only be seen after both were answered.
    ASSERT_TRUE(spinUntil([&] { return peer.answered() == 2; }, std::chrono::seconds(10)));
    quorin::test::spin(std::chrono::milliseconds(100));
    EXPECT_FALSE(model.title());
    EXPECT_FALSE(model.favicon());
    // With no link left there is nothing to store, so confirming is refused.
    EXPECT_FALSE(model.confirm());
}

TEST_F(QuickLinkEditorTest, TheLookupFillsTitleAndIconAndConfirmWaitsForIt)
{
    peer.addPage(QStringLiteral("handbook.acme.com/"), {page("Acme Handbook", "/handbook.png"), "text/html", 200});
    signInWith({});
    QuickLinkEditorModel model(*container, {});
    // Set before the link changes, so the lookup finds a title already in place and has to replace
    // it.
    model.setTitle(QStringLiteral("typed by the user"));
    model.onLinkChanged(QStringLiteral("http://handbook.acme.com/"));
    EXPECT_FALSE(model.confirm()) << "a lookup is running";
    // Shows that the refused confirm also wrote nothing, beyond returning false.
    EXPECT_EQ(user().quickLinks.value_or(QList<QuickLink>()).size(), 0);
    ASSERT_TRUE(spinUntil([&] { return !model.isLoading(); }, std::chrono::seconds(10)));
    // Keeps the event loop running after loading has ended, so a late change to the title would
    // still be caught below.
    quorin::test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(model.title(), QStringLiteral("Acme Handbook")) << "the page's title wins over the typed one";
    ASSERT_TRUE(model.confirm());
    const QList<QuickLink> stored = user().quickLinks.value_or(QList<QuickLink>());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(quickLinkText(stored[0], QStringLiteral("link")), QStringLiteral("http://handbook.acme.com/"));
    // The page named its icon as "/handbook.png", and what is stored is the full address on the
    // page's host.
    EXPECT_EQ(quickLinkText(stored[0], QStringLiteral("favicon")), QStringLiteral("http://handbook.acme.com/handbook.png"));
}

TEST_F(QuickLinkEditorTest, AnIconlessPageFallsBackToTheUsualIconAddressOrNone)
{
    peer.addPage(QStringLiteral("wiki.acme.com/"), {"<title>Wiki</title>", "text/html", 0});
    // The length is passed because the data starts with a zero byte, and without it QByteArray
    // would stop there and be empty.
    peer.addPage(QStringLiteral("wiki.acme.com/favicon.ico"), {QByteArray("\x00\x00\x01\x00", 4), "image/x-icon", 0});
    // No icon is registered for this host, neither in the page nor at the usual address, so the
    // favicon must stay unset while the title is still filled in.
    peer.addPage(QStringLiteral("plain.acme.com/"), {"<title>Plain</title>", "text/html", 0});
    QuickLinkEditorModel withIcon(*container, {});
    withIcon.onLinkChanged(QStringLiteral("http://wiki.acme.com/"));
    QuickLinkEditorModel without(*container, {});
    without.onLinkChanged(QStringLiteral("http://plain.acme.com/"));
    ASSERT_TRUE(spinUntil([&] { return !withIcon.isLoading() && !without.isLoading(); }, std::chrono::seconds(10)));
    EXPECT_EQ(withIcon.favicon(), QStringLiteral("http://wiki.acme.com/favicon.ico"));
    EXPECT_FALSE(without.favicon());
    EXPECT_EQ(without.title(), QStringLiteral("Plain"));
}

// The editor loads until both lookups have answered: a title arriving after the icon still
// fills the field before the link can be stored.
TEST_F(QuickLinkEditorTest, ATitleAnsweringAfterTheIconKeepsTheEditorLoadingUntilItArrives)
{
    // Answers the icon lookup at once with nothing and holds the title back until release is
    // notified, so the order of the two is fixed by the test and not by timing.
    class TitleAnswersLast : public QuickLinkLookups {
    public:
        QCoro::Task<std::optional<QString>> pageTitle(QUrl) override
        {
            co_await release.next();
            co_return QStringLiteral("Plain");
        }
        QCoro::Task<std::optional<QString>> bestIcon(QUrl) override { co_return std::nullopt; }
        state::SettleSignal release;
    };
    auto lookups = std::make_shared<TitleAnswersLast>();
    // Replaces the container made in SetUp, so the model below has to be built after it. The test
    // keeps its own pointer to the lookups in order to fire release later.
    makeContainer({quickLinkLookupsProvider.overrideWithValue(std::shared_ptr<QuickLinkLookups>(lookups))});
    QuickLinkEditorModel model(*container, {});
    model.onLinkChanged(QStringLiteral("http://plain.acme.com/"));
    // Gives the icon's answer time to arrive, so that loading now depends on the title alone.
    quorin::test::spin(std::chrono::milliseconds(50));
    EXPECT_TRUE(model.isLoading()) << "the title is still being looked up";
    EXPECT_FALSE(model.canConfirm());
    lookups->release.notify();
    ASSERT_TRUE(spinUntil([&] { return !model.isLoading(); }, std::chrono::seconds(5)));
    EXPECT_EQ(model.title(), QStringLiteral("Plain"));
    EXPECT_TRUE(model.canConfirm());
}

TEST_F(QuickLinkEditorTest, ConfirmNeedsAnAddressEvenWhenATitleIsGiven)
{
    signInWith(fiveLinks());
    QuickLinkEditorModel model(*container, {});
    // A title alone starts no lookup, so the refusal below comes from the missing address and not
    // from loading.
    model.setTitle(QStringLiteral("Team wiki"));
    EXPECT_FALSE(model.canConfirm());
    EXPECT_FALSE(model.confirm());
    EXPECT_EQ(titles(user().quickLinks), titles(fiveLinks()));
}

TEST_F(QuickLinkEditorTest, AnEditedEntryMovesToTheEndAndADeletedOneLeavesTheList)
{
    signInWith(fiveLinks());
    const QuickLink third = fiveLinks()[2];
    // The last field is the entry's position in the user's list, and giving it puts the editor in
    // edit mode. The link is already set, so confirming needs no lookup.
    QuickLinkEditorModel edit(*container, {third.value(QStringLiteral("title")), third.value(QStringLiteral("link")),
                                           std::nullopt, 2});
    edit.setTitle(QStringLiteral("Team wiki"));
    ASSERT_TRUE(edit.confirm());
    // The entry at 2 is taken out and the changed one is appended, so Vercel and Calendly each
    // move up one place.
    EXPECT_EQ(titles(user().quickLinks),
              (QStringList{"Linear", "Figma", "Vercel", "Calendly", "Team wiki"}));

    // Figma is still at 1, because the edit above only moved entries that came after it.
    QuickLinkEditorModel remove(*container, {QStringLiteral("Figma"), QStringLiteral("https://figma.com/files"),
                                             std::nullopt, 1});
    ASSERT_TRUE(remove.remove());
    EXPECT_EQ(titles(user().quickLinks), (QStringList{"Linear", "Vercel", "Calendly", "Team wiki"}));
    QuickLinkEditorModel adding(*container, {});
    EXPECT_FALSE(adding.remove()) << "there is nothing to delete in add mode";
}

TEST_F(QuickLinkEditorTest, TheEditorsKeysWorkWhileItsFieldsHaveTheFocus)
{
    signInWith(fiveLinks());
    // Opened without fields, so there is no link yet, and the confirm button must be disabled.
    QuickLinkEditor *adding = openEditor();
    ASSERT_TRUE(adding);
    EXPECT_FALSE(adding->deleteButton()) << "no Delete in add mode";
    EXPECT_FALSE(adding->confirmButton()->isButtonEnabled());
    adding->linkField()->setFocus();
    pressKeys(adding->linkField(), Qt::Key_Escape);
    EXPECT_EQ(root->routes().size(), 1) << "Escape closes without saving";
    EXPECT_EQ(user().quickLinks->size(), 5);

    const QuickLink first = fiveLinks()[0];
    QuickLinkEditor *editing = openEditor({first.value(QStringLiteral("title")), first.value(QStringLiteral("link")),
                                           std::nullopt, 0});
    ASSERT_TRUE(editing);
    EXPECT_TRUE(editing->confirmButton()->isButtonEnabled());
    editing->titleField()->setFocus();
    // Selects the old title so that typing replaces it instead of adding to it.
    editing->titleField()->selectAll();
    QTest::keyClicks(editing->titleField(), QStringLiteral("Linear board"));
    pressKeys(editing->titleField(), Qt::Key_Return);
    EXPECT_EQ(root->routes().size(), 1) << "Enter in the title field confirms";
    // Linear was at 0, and confirming moved it to the end under its new title, as any edit does.
    EXPECT_EQ(titles(user().quickLinks), (QStringList{"Figma", "Wiki", "Vercel", "Calendly", "Linear board"}));

    // Read from the user and not from fiveLinks, since the edit above left Figma at position 0.
    const QuickLink figma = user().quickLinks->first();
    QuickLinkEditor *deleting = openEditor({figma.value(QStringLiteral("title")), figma.value(QStringLiteral("link")),
                                            std::nullopt, 0});
    ASSERT_TRUE(deleting);
    deleting->linkField()->setFocus();
    // A line edit has its own use for Ctrl+Backspace, deleting the word before the cursor. The
    // editor must get the key first, or the entry would stay and only the text would change.
    pressKeys(deleting->linkField(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(root->routes().size(), 1);
    EXPECT_EQ(titles(user().quickLinks), (QStringList{"Wiki", "Vercel", "Calendly", "Linear board"}));
}

} // namespace
} // namespace quorin::shell::test
