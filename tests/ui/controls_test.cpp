/*
 * Checks small UI parts one at a time by running them and reading back what they report, measure
 * or draw. The ControlsTest cases build widgets under the fixture's page, let flush or advance
 * carry out pending layout and timed work, and then look at the result; the lifecycle and enum
 * cases need no page. Callbacks append to local vectors, so a test can check how many reports came
 * as well as their values. Zoom and text scale live in one shared UiMetrics instance, so the case
 * that changes them sets both back to 1.0.
 */
#include "ui_fixture.h"

#include "app/ui/app_lifecycle_watcher.h"
#include "app/ui/keyed_scope.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/size_reporter.h"
#include "app/ui/text_input_ops.h"
#include "app/ui/ui_enums.h"
#include "app/ui/ui_metrics.h"

#include <QLineEdit>
#include <QTextEdit>

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

TEST(LifecycleWatcher, ReportsStartOnceThenOnlyChanges)
{
    std::vector<std::pair<bool, bool>> reports;
    // The constructor itself reports, so one entry is there before any state change; its second
    // flag marks it as the initial one.
    AppLifecycleWatcher watcher([&](bool active, bool initial) { reports.emplace_back(active, initial); });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(true, true));
    watcher.onStateChanged(Qt::ApplicationInactive);
    // Hidden after inactive is still not active, so the count stays at 2. The resume after the
    // active state below adds nothing in the same way.
    watcher.onStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], std::make_pair(false, false));
    watcher.onStateChanged(Qt::ApplicationActive);
    watcher.onResumed();
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2], std::make_pair(true, false));
}

class ControlsTest : public UiTest {};

TEST_F(ControlsTest, KeyedScopeRecordsItsPlaceAndRemovesItsEntriesWhenItEnds)
{
    auto *content = new QWidget;
    auto *scope = new KeyedScope(QStringLiteral("main"), content, page);
    EXPECT_FALSE(KeyedScope::positionOf(QStringLiteral("main")).has_value()) << "not laid out yet";
    scope->setGeometry(30, 40, 300, 200);
    scope->show();
    flush();
    EXPECT_EQ(KeyedScope::positionOf(QStringLiteral("main")), QPointF(30, 40));
    EXPECT_EQ(KeyedScope::sizeOf(QStringLiteral("main")), QSizeF(300, 200));
    EXPECT_EQ(KeyedScope::overlayOf(QStringLiteral("main")), scope->overlay());
    EXPECT_EQ(scope->overlay()->geometry(), QRect(0, 0, 300, 200));
    // The QPointer turns null when the widget is destroyed, which is how the test sees that
    // deleting the scope also deletes the entry placed in it.
    QPointer<QWidget> entry = new QWidget;
    entry->setGeometry(10, 10, 50, 20);
    ASSERT_TRUE(KeyedScope::placeEntry(QStringLiteral("main"), QStringLiteral("newMessageIndicator"), entry));
    EXPECT_EQ(entry->parentWidget(), scope->overlay());
    auto *second = new KeyedScope(QStringLiteral("main"), new QWidget, page);
    EXPECT_EQ(KeyedScope::overlayOf(QStringLiteral("main")), second->overlay()) << "the later scope wins";
    delete scope;
    EXPECT_TRUE(entry.isNull());
    // No position is expected although second is still alive: it was never given a geometry or
    // shown.
    EXPECT_FALSE(KeyedScope::positionOf(QStringLiteral("main")).has_value());
    delete second;
}

TEST_F(ControlsTest, KeyedScopeOverlayLetsClicksThroughWhereItIsEmpty)
{
    auto *button = new QWidget;
    auto *scope = new KeyedScope(QStringLiteral("region"), button, page);
    scope->setGeometry(0, 0, 200, 200);
    scope->show();
    flush();
    // The overlay covers the whole scope, so finding the button here means the empty overlay does
    // not take the hit.
    EXPECT_EQ(page->childAt(50, 50), button);
}

TEST_F(ControlsTest, SizeReporterReportsOnlyChanges)
{
    std::vector<double> heights;
    auto *child = new QWidget;
    auto *reporter = new SizeReporter(child, [&](double h) { heights.push_back(h); }, page);
    child->setMinimumHeight(30);
    reporter->setGeometry(0, 0, 100, 30);
    reporter->show();
    flush();
    ASSERT_FALSE(heights.empty());
    // The number of reports from the first layout is left open; only the difference from this
    // count matters.
    const size_t after = heights.size();
    reporter->setGeometry(0, 0, 100, 30);
    flush();
    EXPECT_EQ(heights.size(), after) << "same size, no report";
    // The callback carries just the height, yet a new width also triggers it: 100 to 150 wide
    // reports 30 once more.
    reporter->setGeometry(0, 0, 150, 30);
    flush();
    ASSERT_EQ(heights.size(), after + 1) << "width change reported again";
    EXPECT_DOUBLE_EQ(heights.back(), 30);
}

TEST_F(ControlsTest, DialogBodyColumnTellsWhenBuiltAndGone)
{
    std::vector<bool> built;
    // The callback runs during construction and again during deletion, so the vector it captures
    // has to outlive the column.
    auto *column = new DialogBodyColumn({new QWidget, new QWidget}, [&](bool b) { built.push_back(b); }, page);
    EXPECT_EQ(built.front(), true);
    delete column;
    EXPECT_EQ(built.back(), false);
}

TEST_F(ControlsTest, SpinnerDrawsAThinArcInItsBoxInOnPrimaryByDefault)
{
    auto *spinner = new LoadingSpinner(18, std::nullopt, page);
    spinner->move(10, 10);
    spinner->show();
    EXPECT_EQ(spinner->size(), QSize(18, 18));
    EXPECT_DOUBLE_EQ(spinner->strokeWidth(), 3);
    EXPECT_EQ(spinner->arcColor(), QColor(Qt::white));
    UiGlobals::setThemeMode(ThemeMode::dark);
    EXPECT_EQ(spinner->arcColor(), QColor(Qt::white));
    EXPECT_TRUE(spinner->isSpinning());
    advance(200);
    QImage image(spinner->size(), QImage::Format_ARGB32);
    // On black, the white arc can be counted as pixels with a grey value above 128. A 3 px stroke
    // in an 18 px box leaves pixel (9, 9) untouched.
    image.fill(Qt::black);
    spinner->render(&image);
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += qGray(image.pixel(x, y)) > 128;
    EXPECT_GT(lit, 5);
    EXPECT_EQ(qGray(image.pixel(9, 9)), 0) << "no fill in the middle";
    QPointer<LoadingSpinner> guard(spinner);
    delete spinner;
    // Time goes on after the deletion so that an animation step still pending would run now.
    advance(100);
    EXPECT_TRUE(guard.isNull());
}

TEST(Enumerations, PrintableForms)
{
    EXPECT_EQ(toString(Gravity::center), QStringLiteral("Gravity.center"));
    EXPECT_EQ(toString(Gravity::rightBottom), QStringLiteral("Gravity.rightBottom"));
    EXPECT_EQ(toString(Focus::details), QStringLiteral("Focus.details"));
    EXPECT_EQ(toString(DetailsAppBarSize::large), QStringLiteral("DetailsAppBarSize.large"));
    EXPECT_EQ(toString(Suggestion::expand), QStringLiteral("Suggestion.expand"));
    EXPECT_EQ(toString(SuggestionDirection::down), QStringLiteral("SuggestionDirection.down"));
    EXPECT_EQ(toString(FocusType::bcc), QStringLiteral("FocusType.bcc"));
    EXPECT_EQ(valueName(FocusType::subject), QStringLiteral("subject"));
}

TEST_F(ControlsTest, ZoomAndTextScaleGoThroughPx)
{
    UiMetrics::instance().setZoom(1.5);
    UiMetrics::instance().setTextScale(1.2);
    // px applies the zoom alone, 10 × 1.5 = 15, while textPx applies the text scale too, 10 × 1.2
    // × 1.5 = 18.
    EXPECT_DOUBLE_EQ(px(10), 15);
    EXPECT_DOUBLE_EQ(UiMetrics::textPx(10), 18);
    // Sizes keep their fractions: 19.8 px, not 20.
    EXPECT_NEAR(bodyMediumTextStyle().font().pointSizeF() * fontDpi() / 72.0, 11 * 1.2 * 1.5, 1e-9);
    auto *spinner = new LoadingSpinner(20, std::nullopt, page);
    EXPECT_EQ(spinner->size(), QSize(30, 30));
    UiMetrics::instance().setZoom(1.0);
    EXPECT_EQ(spinner->size(), QSize(20, 20)) << "re-applied when the zoom changes";
    UiMetrics::instance().setTextScale(1.0);
}

TEST_F(ControlsTest, ClearingATextFieldLeavesItEmptyWithTheCursorAtTheStart)
{
    QLineEdit field(QStringLiteral("some text"));
    field.setSelection(2, 4);
    clearTextController(&field);
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_EQ(field.cursorPosition(), 0);
    EXPECT_FALSE(field.hasSelectedText());
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("two\nlines"));
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(1);
    // Positions 1 to 5 select across the line break, so clearing has to drop a selection that
    // spans two paragraphs.
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
    clearTextController(&edit);
    EXPECT_TRUE(edit.toPlainText().isEmpty());
    EXPECT_EQ(edit.textCursor().position(), 0);
    EXPECT_FALSE(edit.textCursor().hasSelection());
}

} // namespace
