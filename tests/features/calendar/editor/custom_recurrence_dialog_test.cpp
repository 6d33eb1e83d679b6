/*
 * Drives the custom recurrence dialog as an editor would. The fixture opens it through
 * showCustomRecurrenceDialog, tests change its choices by mouse clicks or by calling its handlers,
 * and the rules it hands back collect in `applied`. The checks compare the text of the dialog's
 * rule with what its boxes show, as the two must agree after a choice. Expected UTC end times rely
 * on the process running in Europe/Berlin.
 */
#include "app/features/calendar/editor/choice_box.h"
#include "app/features/calendar/editor/custom_recurrence_dialog.h"
#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
#include "app/ui/panel_header.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"

#include "tests/ui/ui_fixture.h"

#include <QScrollArea>
#include <QTimeZone>

using namespace quorin;
using namespace quorin::calendar_editor;
using namespace quorin::ui;

namespace {

// The binary runs in Europe/Berlin.
QDateTime local(int y, int m, int d, int h = 9, int min = 0)
{
    // With no zone given, the value is local time. The default 09:00 is 07:00 UTC in September and
    // 08:00 UTC in December, which matters wherever a rule's UNTIL is compared.
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

RecurrenceRule rule(const char *text)
{
    return RecurrenceRule::fromString(QString::fromUtf8(text));
}

class CustomRecurrenceDialogTest : public ui::test::UiTest {
protected:
    // Shows the dialog as the editors do and keeps what it hands over.
    CustomRecurrenceDialog *open(const QDateTime &start, std::optional<RecurrenceRule> recurrence = std::nullopt)
    {
        // The callback only appends, and `applied` is not emptied here, so a test that opens
        // several dialogs has to clear it itself.
        route = showCustomRecurrenceDialog(start, std::move(recurrence), [this](const RecurrenceRule &r) { applied << r; });
        flush();
        auto *dialog = route->findChild<CustomRecurrenceDialog *>();
        // ASSERT_NE cannot be used in a function that returns a value, so a missing dialog is
        // reported here and returned as null. Callers assert on the result before using it.
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    // The guarded pointer turns null once the route is deleted, so a route that is gone and one
    // that is merely closed both count as not open.
    bool dialogOpen() const { return !route.isNull() && !route->isClosed(); }
    // Opens a box's list and picks the row labelled `label`, as a person would.
    void pick(ChoiceBox *box, const QString &label)
    {
        QTest::mouseClick(box->anchor()->button(), Qt::LeftButton, {}, QPoint(5, 5));
        flush();
        // A failed ASSERT leaves only this helper, not the calling test, which carries on with the
        // choice unmade.
        ASSERT_NE(box->anchor()->openRoute(), nullptr) << "the box opens its list";
        auto *list = box->anchor()->openRoute()->findChild<OptionList *>();
        ASSERT_NE(list, nullptr);
        for (QuorinButton *row : list->rows()) {
            const auto labels = row->findChildren<TextLabel *>();
            // A row is recognised by its first label, which must match exactly, including the
            // plural: "Weeks" does not find "Week".
            if (!labels.isEmpty() && labels.first()->text() == label) {
                QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
                flush();
                // Leaves at once, because the click can close the list and the rows still to be
                // visited would go with it.
                return;
            }
        }
        FAIL() << "no row " << label.toStdString();
    }
    QStringList optionLabels(ChoiceBox *box)
    {
        box->open();
        flush();
        QStringList labels;
        // If no list opened, the result is an empty list, which then fails the caller's
        // comparison.
        if (auto *list = box->anchor()->openRoute() ? box->anchor()->openRoute()->findChild<OptionList *>() : nullptr) {
            for (QuorinButton *row : list->rows())
                labels << row->findChildren<TextLabel *>().value(0)->text();
        }
        // Takes the list's route off again without choosing anything, so the dialog is on top for
        // the next step and its rule is unchanged.
        root->pop();
        flush();
        return labels;
    }

    // Guarded because the route can be deleted while the test still holds it, for instance after
    // Apply or Escape.
    QPointer<Route> route;
    QList<RecurrenceRule> applied;
};

} // namespace

TEST(CustomRecurrenceLabels, UnitsOrdinalsAndDayChoices)
{
    // An interval of 1 takes the singular unit and the larger ones the plural.
    EXPECT_EQ(frequencyUnitLabel(RecurrenceFrequency::daily, 1), QStringLiteral("Day"));
    EXPECT_EQ(frequencyUnitLabel(RecurrenceFrequency::weekly, 2), QStringLiteral("Weeks"));
    EXPECT_EQ(frequencyUnitLabel(RecurrenceFrequency::yearly, 99), QStringLiteral("Years"));
    const std::pair<int, const char *> ordinals[] = {{1, "1st"}, {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                                     {11, "11th"}, {21, "21th"}, {22, "22th"}, {31, "31th"}};
    for (const auto &[n, text] : ordinals)
        EXPECT_EQ(ordinalLabel(n), QString::fromUtf8(text));
    // The position of a weekday in its month is (day - 1) / 7 + 1 in whole numbers: for the 15th,
    // 14 / 7 + 1 = 3, the third Tuesday.
    const QDateTime tuesday15March = local(2022, 3, 15);
    EXPECT_EQ(nthWeekdayLabel(CalendarOnType::date, RecurrenceFrequency::monthly, tuesday15March), QStringLiteral("15th"));
    EXPECT_EQ(nthWeekdayLabel(CalendarOnType::weekday, RecurrenceFrequency::monthly, tuesday15March),
              QStringLiteral("3rd Tue"));
    EXPECT_EQ(nthWeekdayLabel(CalendarOnType::date, RecurrenceFrequency::yearly, tuesday15March),
              QStringLiteral("Mar 15th"));
    EXPECT_EQ(nthWeekdayLabel(CalendarOnType::weekday, RecurrenceFrequency::yearly, tuesday15March),
              QStringLiteral("Mar 3rd Tue"));
    // The largest position possible: (31 - 1) / 7 + 1 = 5, the fifth Friday of October 2025.
    EXPECT_EQ(nthWeekdayLabel(CalendarOnType::weekday, RecurrenceFrequency::monthly, local(2025, 10, 31)),
              QStringLiteral("5th Fri"));
}

TEST_F(CustomRecurrenceDialogTest, WithoutARuleItStartsDailyAndAppliesThatAtOnce)
{
    CustomRecurrenceDialog *dialog = open(local(2025, 9, 17));
    ASSERT_NE(dialog, nullptr);
    // An interval of 1 is the default of the rule format and is left out of the text, although the
    // box shows it.
    EXPECT_EQ(dialog->rule().toRuleValue(), QStringLiteral("FREQ=DAILY"));
    EXPECT_EQ(dialog->intervalBox()->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog->frequencyBox()->text(), QStringLiteral("Day"));
    // isVisibleTo asks whether the row would show if the dialog did, so the answer does not depend
    // on the window being on screen.
    EXPECT_FALSE(dialog->weeklyRow()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->monthlyRow()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->endTypeBox()->text(), QStringLiteral("Never"));
    EXPECT_FALSE(dialog->endValueBox()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->header()->titleLabel()->text(), QStringLiteral("Custom recurrence"));

    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton, {}, QPoint(5, 5));
    flush();
    // Apply hands over the default rule although no choice was touched: opening and applying
    // already means daily.
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied.first().toRuleValue(), QStringLiteral("FREQ=DAILY"));
    EXPECT_FALSE(dialogOpen());
}

TEST_F(CustomRecurrenceDialogTest, WithARuleItStartsFromItUnchanged)
{
    const RecurrenceRule given = rule("FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=2;COUNT=4");
    CustomRecurrenceDialog *dialog = open(local(2025, 9, 17), given);
    ASSERT_NE(dialog, nullptr);
    // Opening must not rewrite the rule, not even to fit the start: BYMONTHDAY=2 stays although
    // the start is on the 17th.
    EXPECT_EQ(dialog->rule(), given);
    EXPECT_EQ(dialog->intervalBox()->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog->frequencyBox()->text(), QStringLiteral("Months"));
    EXPECT_EQ(dialog->endTypeBox()->text(), QStringLiteral("Ends after"));
    EXPECT_EQ(dialog->endValueBox()->text(), QStringLiteral("4 times"));
    // The day labels come from the start, not from the rule's 2nd.
    EXPECT_EQ(dialog->monthlyOnBox()->text(), QStringLiteral("17th"));
    // 17 September 2025 is a Wednesday, and (17 - 1) / 7 + 1 gives 3, hence "3rd Wed" as the
    // second choice.
    EXPECT_EQ(optionLabels(dialog->monthlyOnBox()), (QStringList{QStringLiteral("17th"), QStringLiteral("3rd Wed")}));
}

TEST_F(CustomRecurrenceDialogTest, ANewUnitStartsAFreshRuleFromTheStart)
{
    CustomRecurrenceDialog *dialog = open(local(2025, 9, 17)); // a Wednesday
    ASSERT_NE(dialog, nullptr);
    // An interval above 1 also changes the wording of the unit box, from "Day" to "Days".
    pick(dialog->intervalBox(), QStringLiteral("2"));
    EXPECT_EQ(dialog->rule().toRuleValue(), QStringLiteral("FREQ=DAILY;INTERVAL=2"));
    EXPECT_EQ(dialog->frequencyBox()->text(), QStringLiteral("Days"));
    EXPECT_EQ(optionLabels(dialog->frequencyBox()),
              (QStringList{QStringLiteral("Days"), QStringLiteral("Weeks"), QStringLiteral("Months"), QStringLiteral("Years")}));
    // Gives the rule an end, so the change of unit that follows has both an interval and an end to
    // drop.
    dialog->onEndTypeSelected(CalendarEndType::after);

    // The row still reads "Weeks" because the interval is 2 at this moment. Choosing it resets the
    // interval to 1, after which the box reads "Week".
    pick(dialog->frequencyBox(), QStringLiteral("Weeks"));
    EXPECT_EQ(dialog->rule().toRuleValue(), QStringLiteral("FREQ=WEEKLY;BYDAY=WE")) << "interval and end dropped";
    EXPECT_EQ(dialog->intervalBox()->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog->frequencyBox()->text(), QStringLiteral("Week"));
    EXPECT_EQ(dialog->endTypeBox()->text(), QStringLiteral("Never"));
    EXPECT_TRUE(dialog->weeklyRow()->isVisibleTo(dialog));

    dialog->onFrequencySelected(RecurrenceFrequency::monthly);
    // The new rule takes its day from the start: the weekday for weekly, the day of the month for
    // monthly, and the day with its month for yearly.
    EXPECT_EQ(dialog->rule().toRuleValue(), QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=17"));
    EXPECT_TRUE(dialog->monthlyRow()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->weeklyRow()->isVisibleTo(dialog));
    dialog->onFrequencySelected(RecurrenceFrequency::yearly);
    EXPECT_EQ(dialog->rule().toRuleValue(), QStringLiteral("FREQ=YEARLY;BYMONTHDAY=17;BYMONTH=9"));
    EXPECT_EQ(dialog->monthlyOnBox()->text(), QStringLiteral("Sep 17th"));
}

TEST_F(CustomRecurrenceDialogTest, WeekdayTogglesAddAndRemoveEveryEntryOfTheirDay)
{
    // 1MO is a Monday with a position number. It has to fill the Monday toggle just as a plain MO
    // would.
    CustomRecurrenceDialog *dialog = open(local(2025, 9, 17), rule("FREQ=WEEKLY;BYDAY=1MO,WE"));
    ASSERT_NE(dialog, nullptr);
    // Draws the toggles as one character each, Monday first, with x for a filled one. "x.x...."
    // therefore means Monday and Wednesday.
    const auto filled = [dialog] {
        QString days;
        for (QuorinButton *toggle : dialog->weekdayToggles())
            days += toggle->isSelected() ? QLatin1Char('x') : QLatin1Char('.');
        return days;
    };
    EXPECT_EQ(filled(), QStringLiteral("x.x...."));
    QTest::mouseClick(dialog->weekdayToggles()[0], Qt::LeftButton, {}, QPoint(5, 5));
    flush();
    EXPECT_EQ(dialog->rule().toRuleValue(), QStringLiteral("FREQ=WEEKLY;BYDAY=WE")) << "the numbered Monday goes too";
    // toggleRuleWeekday counts from 1 for Monday to 7 for Sunday, while the list of toggles counts
    // from 0. So 3 is Wednesday, whose toggle has index 2.
    dialog->toggleRuleWeekday(3);
    EXPECT_EQ(dialog->rule().toRuleValue(), QStringLiteral("FREQ=WEEKLY")) << "all seven may be cleared";
    dialog->toggleRuleWeekday(7);
    dialog->toggleRuleWeekday(5);
    // Days stand in the order they were switched on, Sunday before Friday, not in the order of the
    // week.
    EXPECT_EQ(dialog->rule().toRuleValue(), QStringLiteral("FREQ=WEEKLY;BYDAY=SU,FR"));
    EXPECT_EQ(filled(), QStringLiteral("....x.x"));

    // A filled toggle is drawn in the primary colour, an outlined one is not.
    const QImage picture = dialog->weekdayToggles()[6]->grab().toImage();
    const QImage empty = dialog->weekdayToggles()[0]->grab().toImage();
    // Three pixels from the left edge at half height, away from the middle, where the label's own
    // pixels could spoil the comparison.
    const QPoint inside(3, picture.height() / 2);
    EXPECT_TRUE(ui::test::colorNear(picture.pixelColor(inside), currentPrimaryColor(), 8));
    // The tolerance is wider than above, so the outlined toggle must differ clearly from the
    // primary colour and not just by a shade.
    EXPECT_FALSE(ui::test::colorNear(empty.pixelColor(inside), currentPrimaryColor(), 40));
}

TEST_F(CustomRecurrenceDialogTest, AMonthlyDayOnTheFifthWeekdayNamesItByNumberFive)
{
    CustomRecurrenceDialog *dialog = open(local(2025, 10, 31), rule("FREQ=MONTHLY;BYMONTHDAY=31"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(optionLabels(dialog->monthlyOnBox()), (QStringList{QStringLiteral("31th"), QStringLiteral("5th Fri")}));
    pick(dialog->monthlyOnBox(), QStringLiteral("5th Fri"));
    // The weekday choice replaces BYMONTHDAY instead of joining it. 5FR means the fifth Friday and
    // not the last one, so a month with only four has no occurrence.
    EXPECT_EQ(dialog->rule().toRuleValue(), QStringLiteral("FREQ=MONTHLY;BYDAY=5FR"));
    EXPECT_EQ(dialog->monthlyOnBox()->text(), QStringLiteral("5th Fri"));
    // Going back restores day 31 from the start, as the rule itself no longer holds it.
    dialog->onMonthlyOnSelected(CalendarOnType::date);
    EXPECT_EQ(dialog->rule().toRuleValue(), QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=31"));
}

// Berlin is an hour ahead of UTC in winter: 00:30 on 30 January is 23:30 UTC the day
// before, and the end box must still show the 30th.
TEST_F(CustomRecurrenceDialogTest, EndsOnDateIsTheStartShownAsItsLocalDay)
{
    const QDateTime start = local(2026, 1, 30, 0, 30);
    CustomRecurrenceDialog *dialog = open(start);
    ASSERT_NE(dialog, nullptr);
    pick(dialog->endTypeBox(), QStringLiteral("Ends on date"));
    ASSERT_TRUE(dialog->rule().until);
    EXPECT_EQ(*dialog->rule().until, RecurrenceUntil::fromInstant(start));
    // UNTIL is written in UTC, so its text carries the 29th while the box, which converts back to
    // local time, shows the 30th.
    EXPECT_EQ(dialog->rule().toRuleValue(), QStringLiteral("FREQ=DAILY;UNTIL=20260129T233000Z"));
    EXPECT_TRUE(dialog->endValueBox()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->endValueBox()->text(), QStringLiteral("2026/01/30"));

    // The date picker's day keeps the start's time of day.
    dialog->onUntilSelected(local(2026, 2, 14, 0, 30));
    EXPECT_EQ(dialog->endValueBox()->text(), QStringLiteral("2026/02/14"));

    pick(dialog->endTypeBox(), QStringLiteral("Ends after"));
    // Choosing a count removes the end date, and the count begins at 1.
    EXPECT_EQ(dialog->rule().toRuleValue(), QStringLiteral("FREQ=DAILY;COUNT=1"));
    EXPECT_EQ(dialog->endValueBox()->text(), QStringLiteral("1 times"));
    pick(dialog->endValueBox(), QStringLiteral("12 times"));
    EXPECT_EQ(dialog->rule().count, 12);
    pick(dialog->endTypeBox(), QStringLiteral("Never"));
    // "Never" clears the count too, which leaves the bare daily rule from the beginning.
    EXPECT_EQ(dialog->rule().toRuleValue(), QStringLiteral("FREQ=DAILY"));
    EXPECT_FALSE(dialog->endValueBox()->isVisibleTo(dialog));
}

// A rule that cannot be saved as it stands is refused with the reason; the dialog stays
// open with every choice kept, and a corrected rule goes through.
TEST_F(CustomRecurrenceDialogTest, ARuleThatCannotBeSavedIsRefusedAndNothingIsLost)
{
    const QDateTime start = local(2025, 9, 17, 9);
    // Parses a text first and then changes the rule's fields directly, so a case can hold a value
    // such as a count of 0 without passing it through the rule reader.
    const auto with = [](const char *text, auto change) {
        RecurrenceRule r = rule(text);
        change(r);
        return r;
    };
    const struct {
        const char *name;
        RecurrenceRule rule;
        const char *error;
    } cases[] = {
        {"end before start", rule("FREQ=WEEKLY;INTERVAL=2;BYDAY=WE;UNTIL=20250910T070000Z"),
         "The end date is before the start."},
        {"end day before start", rule("FREQ=DAILY;UNTIL=20250916"), "The end date is before the start."},
        {"count of 0", with("FREQ=DAILY", [](RecurrenceRule &r) { r.count = 0; }), "Repeat at least 1 time."},
        {"interval of 0", with("FREQ=WEEKLY", [](RecurrenceRule &r) { r.interval = 0; }),
         "Repeat at least every 1 week."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The list lives as long as the fixture, so it is emptied before every case to make the
        // later emptiness check speak for this case alone.
        applied.clear();
        CustomRecurrenceDialog *dialog = open(start, c.rule);
        ASSERT_NE(dialog, nullptr);
        // False means the rule was refused, and then three things must hold together: a reason is
        // shown, nothing is handed over and the dialog stays open.
        EXPECT_FALSE(dialog->applyCustomRecurrence());
        EXPECT_EQ(dialog->errorText(), QString::fromUtf8(c.error));
        EXPECT_TRUE(applied.isEmpty());
        EXPECT_TRUE(dialogOpen());
        EXPECT_EQ(dialog->rule(), c.rule) << "the choices stay";
        // Closes the refused dialog so that the next case does not open on top of it.
        dialog->closeDialog();
        flush();
    }

    CustomRecurrenceDialog *dialog = open(start, rule("FREQ=WEEKLY;INTERVAL=2;BYDAY=WE;UNTIL=20250910T070000Z"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->applyCustomRecurrence());
    // Moves the end behind the start, which removes the cause of the refusal. The other choices,
    // every two weeks on Wednesday, are not entered again.
    dialog->onUntilSelected(local(2025, 12, 31, 9));
    EXPECT_TRUE(dialog->errorText().isEmpty()) << "a new choice clears the old reason";
    EXPECT_TRUE(dialog->applyCustomRecurrence());
    ASSERT_EQ(applied.size(), 1);
    // 31 December at 09:00 in Berlin is 08:00 UTC, as winter time is one hour ahead and not two as
    // at the start in September.
    EXPECT_EQ(applied.first().toRuleValue(), QStringLiteral("FREQ=WEEKLY;UNTIL=20251231T080000Z;INTERVAL=2;BYDAY=WE"));
    EXPECT_FALSE(dialogOpen());
}

// RFC 5545 lets a rule carry UNTIL or COUNT, never both; the dialog shows the end date,
// so that is what it keeps.
TEST_F(CustomRecurrenceDialogTest, ARuleWithBothEndsKeepsTheEndDateItShows)
{
    RecurrenceRule bothEnds = rule("FREQ=DAILY;UNTIL=20251001");
    bothEnds.count = 3; // the rule reader itself refuses such a text
    CustomRecurrenceDialog *dialog = open(local(2025, 9, 17), bothEnds);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->endTypeBox()->text(), QStringLiteral("Ends on date"));
    // A bare date has no time to convert, so the box shows the very day in the rule, whatever the
    // zone.
    EXPECT_EQ(dialog->endValueBox()->text(), QStringLiteral("2025/10/01"));
    EXPECT_TRUE(dialog->applyCustomRecurrence());
    ASSERT_EQ(applied.size(), 1);
    // The count of 3 is gone from the applied rule, and UNTIL is still a bare date without a time
    // added.
    EXPECT_EQ(applied.first().toRuleValue(), QStringLiteral("FREQ=DAILY;UNTIL=20251001"));
}

TEST_F(CustomRecurrenceDialogTest, CloseAndEscapeHandNothingBack)
{
    CustomRecurrenceDialog *dialog = open(local(2025, 9, 17));
    ASSERT_NE(dialog, nullptr);
    // Changes something first, so the empty list below shows that a pending choice is discarded on
    // closing.
    dialog->onIntervalSelected(5);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton, {}, QPoint(5, 5));
    flush();
    EXPECT_FALSE(dialogOpen());
    EXPECT_TRUE(applied.isEmpty());

    dialog = open(local(2025, 9, 17));
    ASSERT_NE(dialog, nullptr);
    // The key goes to the root and not to the dialog, so it has to be passed on to the route on
    // top.
    QTest::keyClick(root.get(), Qt::Key_Escape);
    flush();
    EXPECT_FALSE(dialogOpen());
    EXPECT_TRUE(applied.isEmpty());
}

TEST_F(CustomRecurrenceDialogTest, ShowsAtItsSizeWithTheListsBelowTheirBoxes)
{
    CustomRecurrenceDialog *dialog = open(local(2025, 9, 17), rule("FREQ=WEEKLY;BYDAY=WE"));
    ASSERT_NE(dialog, nullptr);
    auto *modal = qobject_cast<ModalDialogRoute *>(route.data());
    ASSERT_NE(modal, nullptr);
    // The expected size holds with the weekly row showing, as the rule given here is a weekly one.
    EXPECT_EQ(modal->geometryNow().box.size(), QSizeF(320, 360));
    // The interval list opens 6 below its box and as wide as it.
    ChoiceBox *box = dialog->intervalBox();
    box->open();
    flush();
    ASSERT_NE(box->anchor()->openRoute(), nullptr);
    auto *overlay = box->anchor()->openRoute()->findChild<PopupOverlay *>();
    ASSERT_NE(overlay, nullptr);
    // The box and the popup have different parents, so both are mapped to the root before their
    // edges are compared.
    const QRect boxInRoot(box->mapTo(root.get(), QPoint(0, 0)), box->size());
    const QRect popup = overlay->boxGeometry().translated(overlay->mapTo(root.get(), QPoint(0, 0)));
    // QRect::bottom() is top + height - 1, hence the extra 1. A box at 100 with height 32 has its
    // bottom at 131, and a popup at 138 gives 138 - 131 - 1 = 6.
    EXPECT_EQ(popup.top() - boxInRoot.bottom() - 1, 6);
    EXPECT_EQ(popup.width(), boxInRoot.width());
    EXPECT_EQ(popup.left(), boxInRoot.left());
    EXPECT_EQ(box->height(), 32);
    // The drop-down arrow sits at the box's right end, after its value.
    auto *arrow = box->findChild<IconView *>();
    ASSERT_NE(arrow, nullptr);
    // Maps the arrow's right edge into the box: in a box 100 wide it must lie at 88 or beyond.
    EXPECT_GE(arrow->mapTo(box, QPoint(arrow->width(), 0)).x(), box->width() - 12);
}
