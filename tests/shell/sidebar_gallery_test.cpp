// Pictures of the sidebar, expanded and collapsed, in both themes, written to the gallery
// for a person to look at.
#include "app/shell/shell_sidebar.h"
#include "shell_fixture.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QPainter>

namespace quorin::shell::test {
namespace {

// Adds nothing to the fixture; it gives the picture test a suite name of its own, which can be
// used to filter it.
class SidebarGalleryTest : public ShellTest {};

QuickLink webPage(const char *address, const char *title)
{
    return QuickLink{{QStringLiteral("title"), QString::fromLatin1(title)},
                     {QStringLiteral("link"), QString::fromLatin1(address)},
                     {QStringLiteral("favicon"), std::nullopt}};
}

TEST_F(SidebarGalleryTest, WritesPngsOfTheSidebarExpandedAndCollapsed)
{
    // User, preferences and current tab are set once before the loops, so all four sidebars are
    // drawn from the same state.
    UserEntity user = realUser();
    user.quickLinks = QList<QuickLink>{webPage("https://linear.app/acme", "Linear"), webPage("https://figma.com/files", "Figma"),
                                       webPage("https://www.notion.so/acme/wiki", ""),
                                       webPage("https://calendly.com/dana", "Calendly"),
                                       webPage("https://vercel.com/acme", "Vercel"), webPage("https://miro.com/app", "Miro")};
    signIn(user);
    OAuthEntity mail;
    mail.email = QStringLiteral("dana.whitfield@example.com");
    mail.needReAuth = true;
    LocalPrefEntity prefs;
    prefs.mailOAuths = QList<OAuthEntity>{mail};
    setPrefs(prefs);
    shellNotifiers().currentTab.setValue(TabType::mail);

    const QList<TabType> tabs{TabType::home, TabType::task, TabType::mail, TabType::messages, TabType::calendar};
    const QString dir = quorin::test::buildPath("QUORIN_GALLERY_DIR");
    // QImage::save does not create missing folders, so the folder has to exist before the first
    // picture is written.
    QDir().mkpath(dir);
    for (ui::ThemeMode mode : {ui::ThemeMode::light, ui::ThemeMode::dark}) {
        ui::UiGlobals::setThemeMode(mode);
        // Runs past the end of the theme animation, so that no picture catches colours halfway
        // between themes.
        advance(ui::kThemeAnimationMs + 20);
        // Room for a sidebar 72 wide, a gap of 24 and one 48 wide, 144 in all. Wider sidebars need
        // a wider sheet, or the painter clips them.
        QImage sheet(72 + 24 + 48, 640, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so the gap would show garbage without this fill.
        sheet.fill(mode == ui::ThemeMode::dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
        QPainter painter(&sheet);
        int x = 0;
        for (int width : {1200, 900}) {
            // The window gets its size before the sidebar is built; 1200 gives the expanded form
            // and 900 the collapsed one.
            resizeWindow(width, 640);
            auto *sidebar = new ShellSidebar(*container, tabs, page);
            sidebar->setGeometry(0, 0, sidebar->width(), 640);
            sidebar->show();
            flush();
            advance(400);
            flush();
            painter.drawImage(x, 0, sidebar->grab().toImage());
            // Has to come before the delete, as it reads the sidebar's width: 72 plus 24 puts the
            // second one at 96.
            x += sidebar->width() + 24;
            delete sidebar;
            flush();
        }
        // Painting must be finished before the sheet is saved.
        painter.end();
        const QString theme = mode == ui::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(sheet.save(dir + QStringLiteral("/sidebar_") + theme + QStringLiteral(".png")));
    }
    // The theme is global, so it goes back to light for whatever test runs next in this process.
    ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
    advance(ui::kThemeAnimationMs + 20);
}

} // namespace
} // namespace quorin::shell::test
