// Pictures of the pane header, search field, rounded panel, tab sidebar and side-panel split
// in both themes, written beside the controls' gallery for a person to look at.
#include "app/ui/panel_header.h"
#include "app/ui/resizable_side_panel.h"
#include "app/ui/rounded_panel.h"
#include "app/ui/search_field.h"
#include "app/ui/tab_sidebar.h"
#include "app/ui/text_label.h"
#include "ui_fixture.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QVBoxLayout>

namespace quorin::ui::test {
namespace {

// Restores the global light theme after the pictures, since the loop below ends in dark mode.
class PanelsGalleryTest : public UiTest {
protected:
    void TearDown() override
    {
        UiGlobals::setThemeMode(ThemeMode::light);
        advance(kThemeAnimationMs + 20);
        UiTest::TearDown();
    }
};

// The label has no parent yet; the layout or panel that takes it becomes responsible for it. The
// value is read as Latin-1, so other characters would come out wrong.
TextLabel *text(const char *value)
{
    return new TextLabel(QString::fromLatin1(value), [] { return bodyMediumTextStyle(); },
                         ThemeColor(&themeOutlineVariantColor));
}

TEST_F(PanelsGalleryTest, WritesPngsOfThePaneControls)
{
    const QString dir = quorin::test::buildPath("QUORIN_GALLERY_DIR");
    QDir().mkpath(dir);
    int written = 0;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        // The widgets are built after the theme animation has run out, so no picture catches a
        // colour halfway between the themes.
        advance(kThemeAnimationMs + 20);
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Crops the grab to 560 × 400, the size given to both the sheet and the split, and adds
        // the result of the save to the count. The theme is part of the name, so the second round
        // does not overwrite the first.
        auto save = [&](const QString &name) {
            const QImage image = grabRoot().copy(0, 0, 560, 400);
            written += image.save(dir + QLatin1Char('/') + name + QLatin1Char('_') + theme + QStringLiteral(".png"));
        };
        auto *sheet = new QWidget(page);
        sheet->setGeometry(0, 0, 560, 400);
        auto *column = new QVBoxLayout(sheet);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(10);

        // Headers: plain; with a back icon, a separator, a popup and a pulsing action.
        HeaderAction back;
        back.icon = 59580;
        back.onTap = [] {};
        HeaderAction separator;
        separator.separator = true;
        HeaderAction filter;
        filter.icon = 59561;
        filter.popupContent = [] { return new QWidget; };
        HeaderAction pulse;
        pulse.icon = 59420;
        pulse.pulse = true;
        pulse.onTap = [] {};
        HeaderAction today;
        // Makes a new label on each call, which lets the same action be used again in the header
        // of the split view further down.
        today.child = [] { return text("Today"); };
        today.onTap = [] {};
        column->addWidget(new PanelHeader(QStringLiteral("Inbox"), {}, {}, ThemeColor(&themeSurfaceColor)));
        // Long title and four actions on purpose: the title is the part that has to give way.
        column->addWidget(new PanelHeader(QStringLiteral("A long pane title that ends in an ellipsis somewhere"),
                                          {back}, {today, separator, filter, pulse}, ThemeColor(&themeSurfaceColor)));
        // Search fields: empty with a hint, with text, loading.
        column->addWidget(new SearchField({.hint = QStringLiteral("Search channels")}));
        auto *typed = new SearchField({.initialText = QStringLiteral("design review")});
        column->addWidget(typed);
        auto *loading = new SearchField({.hint = QStringLiteral("Search...")});
        loading->setLoading(true);
        column->addWidget(loading);
        // A rounded panel with a header and a padded body.
        column->addWidget(new RoundedPanel(text("Linked mail"), text("Re: quarterly planning, from Dana"), 10));
        // Takes up the spare height at the bottom, so the controls above are not stretched apart.
        column->addStretch(1);
        sheet->show();
        // The pulse is still on its way from faint to full here, so the picture shows a shade in
        // between.
        advance(250); // half a pulse
        flush();
        save(QStringLiteral("pane_controls"));
        // Deletes the controls along with the sheet, which became their parent through the layout,
        // and clears the area that the split view fills next.
        delete sheet;

        // A tab sidebar beside a main pane, split by the draggable divider.
        SidebarItem inbox{.key = QStringLiteral("inbox"), .title = QStringLiteral("Inbox"), .badgeCount = 12,
                          .color = ThemeColor(&currentPrimaryColor)};
        SidebarItem work{.key = QStringLiteral("work"), .title = QStringLiteral("Work"),
                         .color = ThemeColor(QColor(0x2e, 0x9d, 0x5a))};
        SidebarItem receipts{.key = QStringLiteral("receipts"), .title = QStringLiteral("Receipts"), .badgeCount = 2,
                             .compact = true, .color = ThemeColor(QColor(0xe0, 0x8a, 0x1e))};
        // The two children are defined before this item because it is built from them.
        SidebarItem labels{.key = QStringLiteral("labels"), .title = QStringLiteral("Labels"),
                           .expandedTitle = QStringLiteral("All labels"), .children = {work, receipts}};
        SidebarItem trash{.key = QStringLiteral("trash"), .title = QStringLiteral("Trash")};
        TabSidebar::Settings settings;
        settings.items = {inbox, labels, trash};
        // Selects an item nested under the labels group, so the picture covers a selection below
        // the top level.
        settings.selectedKey = QStringLiteral("work");
        settings.header = [] { return new PanelHeader(QStringLiteral("Mail")); };
        auto *sidebar = new TabSidebar(settings);
        auto *main = new QWidget;
        auto *mainColumn = new QVBoxLayout(main);
        mainColumn->setContentsMargins(0, 0, 0, 0);
        mainColumn->addWidget(new PanelHeader(QStringLiteral("Work"), {}, {today}));
        mainColumn->addStretch(1);
        // The side panel gets 200 of the 560, which leaves at most 360 for the main pane.
        auto *split = new ResizableSidePanel({.sidePanel = sidebar, .main = main, .sideWidth = 200}, page);
        split->setGeometry(0, 0, 560, 400);
        split->show();
        flush();
        save(QStringLiteral("tab_sidebar_split"));
        // Clears the page before the next theme builds its sheet in the same place.
        delete split;
    }
    // Two pictures in each of two themes; a missing folder or a failed write shows up only here.
    EXPECT_EQ(written, 4);
}

} // namespace
} // namespace quorin::ui::test
