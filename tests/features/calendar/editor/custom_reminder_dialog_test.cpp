/*
 * Drives the custom reminder dialog through its widgets and checks the reminder it hands back. The
 * fixture opens the dialog from an optional starting reminder, and the save callback appends each
 * confirmed result to a list the tests read. Timed reminders use a typed amount and a unit;
 * all-day ones use an amount list, days or weeks, and a time of day that is subtracted from the
 * whole days. Closing without confirming must leave that list empty. The last test needs no dialog
 * and checks the plain label and method functions.
 */
#include "app/features/calendar/editor/choice_box.h"
#include "app/features/calendar/editor/custom_reminder_dialog.h"
#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
#include "app/ui/panel_header.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"

#include "tests/ui/ui_fixture.h"

#include <QLineEdit>

using namespace quorin;
using namespace quorin::calendar_editor;
using namespace quorin::ui;

namespace {

// Both styles share one fixed locale, so the expected labels don't depend on the machine; the flag
// alone switches between "14:00" and "2:00 PM" forms.
const TimeOfDayStyle k24Hours{QLocale(QLocale::English, QLocale::UnitedStates), true};
const TimeOfDayStyle k12Hours{QLocale(QLocale::English, QLocale::UnitedStates), false};

// Passing std::nullopt here still gives a reminder, one with a method but no minutes. That differs
// from having no reminder at all, and the tests cover both because each must fall back to the
// defaults.
std::optional<EditorReminder> popup(std::optional<qint64> minutes)
{
    return EditorReminder{QStringLiteral("popup"), minutes};
}

class CustomReminderDialogTest : public ui::test::UiTest {
protected:
    // Opens the dialog and returns it as a child of its route. The callback captures the fixture
    // and appends to `saved`, so a test that opens several dialogs must clear the list between
    // them if it counts results.
    CustomReminderDialog *open(std::optional<EditorReminder> initial, bool isAllDay, TimeOfDayStyle style = k24Hours)
    {
        route = showCustomReminderDialog(initial, isAllDay, [this](const EditorReminder &r) { saved << r; }, style);
        flush();
        auto *dialog = route->findChild<CustomReminderDialog *>();
        // A fatal ASSERT can't be used in a function that returns a value, so this failure doesn't
        // stop the test; callers that use the pointer check it again with ASSERT_NE.
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    // A closed route may be deleted at once or linger for a while, so both a null pointer and a
    // closed flag count as not open.
    bool dialogOpen() const { return !route.isNull() && !route->isClosed(); }

    // Becomes null by itself when the route is deleted, which keeps `dialogOpen` from reading a
    // dangling pointer.
    QPointer<Route> route;
    QList<EditorReminder> saved;
};

} // namespace

// The set-up picks the largest unit that divides the minutes, and confirming builds the
// same minutes back.
TEST_F(CustomReminderDialogTest, ATimedReminderShowsItsLargestWholeUnitAndConfirmsBack)
{
    // 90 stays in minutes because 60 doesn't divide it, while 120 becomes 2 hours. 0 is divisible
    // by every unit and so lands on the largest, weeks. The unknown method "sms" is shown as a
    // push notification and is saved back as "popup", not as it came in.
    const struct {
        std::optional<EditorReminder> initial;
        const char *amount;
        const char *unit;
        const char *method;
        qint64 minutes;
        const char *methodText;
    } cases[] = {
        {std::nullopt, "10", "Minutes", "Push Notification", 10, "popup"},
        {popup(std::nullopt), "10", "Minutes", "Push Notification", 10, "popup"},
        {popup(90), "90", "Minutes", "Push Notification", 90, "popup"},
        {popup(120), "2", "Hours", "Push Notification", 120, "popup"},
        {popup(1440), "1", "Days", "Push Notification", 1440, "popup"},
        {popup(10080), "1", "Weeks", "Push Notification", 10080, "popup"},
        {popup(0), "0", "Weeks", "Push Notification", 0, "popup"},
        {EditorReminder{QStringLiteral("email"), 4320}, "3", "Days", "Mail", 4320, "email"},
        {EditorReminder{QStringLiteral("sms"), 5}, "5", "Minutes", "Push Notification", 5, "popup"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.amount) + " " + c.unit);
        saved.clear();
        CustomReminderDialog *dialog = open(c.initial, false);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->amountField(), nullptr);
        EXPECT_EQ(dialog->amountField()->text(), QString::fromUtf8(c.amount));
        EXPECT_EQ(dialog->unitBox()->text(), QString::fromUtf8(c.unit));
        EXPECT_EQ(dialog->methodBox()->text(), QString::fromUtf8(c.method));
        // The two forms exclude each other: a timed reminder has the text field, an all-day one
        // has the amount list and the time box.
        EXPECT_EQ(dialog->amountBox(), nullptr);
        EXPECT_EQ(dialog->atBox(), nullptr);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton, {}, QPoint(5, 5));
        flush();
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(saved.first(), (EditorReminder{QString::fromUtf8(c.methodText), c.minutes}));
        EXPECT_FALSE(dialogOpen());
    }
}

// An all-day reminder counts back from midnight at the start of the first day.
TEST_F(CustomReminderDialogTest, AnAllDayReminderShowsDaysOrWeeksAndATimeOfDay)
{
    // Minutes are days times 1440 less the time of day: 1 day at 09:00 is 1440 - 540 = 900, and
    // 103 days at 05:20 is 148320 - 320 = 148000. A negative value falls back to the default of 1
    // day at 09:00, so -540 comes back as 900.
    const struct {
        std::optional<qint64> minutes;
        const char *amount;
        const char *unit;
        const char *at;
        qint64 confirmed;
    } cases[] = {
        {std::nullopt, "1", "Days", "09:00", 900},
        {2880, "2", "Days", "00:00", 2880},
        {10080, "1", "Weeks", "00:00", 10080},
        {600, "1", "Days", "14:00", 600},
        {0, "0", "Weeks", "00:00", 0},
        {855, "1", "Days", "09:45", 855},         // not one of the half hours, shown as it is
        {-540, "1", "Days", "09:00", 900},        // after the start: exact only from 0 on
        {148000, "103", "Days", "05:20", 148000}, // beyond the 1 to 99 of the list, shown as it is
    };
    for (const auto &c : cases) {
        // The case without minutes is traced as -1, a value no other row uses.
        SCOPED_TRACE(c.minutes.value_or(-1));
        saved.clear();
        CustomReminderDialog *dialog = open(popup(c.minutes), true);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->amountField(), nullptr);
        ASSERT_NE(dialog->amountBox(), nullptr);
        ASSERT_NE(dialog->atBox(), nullptr);
        EXPECT_EQ(dialog->amountBox()->text(), QString::fromUtf8(c.amount));
        EXPECT_EQ(dialog->unitBox()->text(), QString::fromUtf8(c.unit));
        EXPECT_EQ(dialog->atBox()->text(), QString::fromUtf8(c.at));
        dialog->confirm();
        flush();
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(saved.first().minutes, c.confirmed);
        EXPECT_FALSE(dialogOpen());
    }
}

TEST_F(CustomReminderDialogTest, TheAmountFieldTakesDigitsOnlyAndEmptyMeansAtTheStart)
{
    CustomReminderDialog *dialog = open(std::nullopt, false);
    ASSERT_NE(dialog, nullptr);
    QLineEdit *field = dialog->amountField();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Enter title"));
    // With the initial "10" selected, the first accepted digit replaces it; the letters, the minus
    // sign and the space are dropped, which leaves "45".
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("a4b-5 "));
    EXPECT_EQ(field->text(), QStringLiteral("45"));
    EXPECT_EQ(dialog->amount(), 45);
    // Changing the unit keeps the typed number and does not convert it: 45 minutes become 45
    // hours, or 2700 minutes.
    dialog->selectUnit(CalendarReminderIntervalType::hours);
    EXPECT_EQ(dialog->reminder().minutes, 45 * 60);
    field->clear();
    EXPECT_EQ(dialog->amount(), 0);
    EXPECT_EQ(dialog->reminder().minutes, 0);
    // Long input stops at the digit limit rather than overflowing.
    QTest::keyClicks(field, QStringLiteral("99999999999999"));
    EXPECT_EQ(field->text().size(), CustomReminderDialog::kMaxAmountDigits);
    dialog->selectUnit(CalendarReminderIntervalType::weeks);
    // The product is 10,079,989,920, beyond a 32-bit integer, so the minutes have to be computed
    // in 64 bits.
    EXPECT_EQ(dialog->reminder().minutes, qint64(999999) * 10080);
}

TEST_F(CustomReminderDialogTest, ChoosersOfferTheirValuesAndStoreThePick)
{
    CustomReminderDialog *dialog = open(std::nullopt, true, k12Hours);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->atBox()->text(), QStringLiteral("9:00 AM"));
    // One entry per half hour from 00:00 to 23:30, which gives 24 * 2 = 48.
    EXPECT_EQ(CustomReminderDialog::atChoices().size(), 48);
    EXPECT_EQ(CustomReminderDialog::atChoices().last(), QTime(23, 30));

    ChoiceBox *at = dialog->atBox();
    QTest::mouseClick(at->anchor()->button(), Qt::LeftButton, {}, QPoint(5, 5));
    flush();
    ASSERT_NE(at->anchor()->openRoute(), nullptr);
    auto *list = at->anchor()->openRoute()->findChild<OptionList *>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows().size(), 48);
    // The list marks its current row by the QTime value, not by the label, so the check holds for
    // either clock style.
    EXPECT_EQ(list->current, QVariant(QTime(9, 0)));
    // Row index is twice the hour plus one for the half: 18 * 2 + 1 = 37.
    QuorinButton *halfPastSix = list->rows()[37];
    EXPECT_EQ(halfPastSix->findChildren<TextLabel *>().value(0)->text(), QStringLiteral("6:30 PM"));
    QTest::mouseClick(halfPastSix, Qt::LeftButton, {}, QPoint(5, 5));
    flush();
    EXPECT_EQ(dialog->at(), QTime(18, 30));
    EXPECT_EQ(at->text(), QStringLiteral("6:30 PM"));
    EXPECT_TRUE(!at->anchor()->openRoute() || at->anchor()->openRoute()->isClosed()) << "picking closes the list";

    dialog->selectAmount(2);
    dialog->selectAllDayUnit(CalendarReminderAllDayIntervalType::weeks);
    dialog->selectMethod(CalendarReminderPushType::email);
    EXPECT_EQ(dialog->unitBox()->text(), QStringLiteral("Weeks"));
    EXPECT_EQ(dialog->methodBox()->text(), QStringLiteral("Mail"));
    // The time picked earlier survives the later changes of amount, unit and method: 20160 - 1110
    // = 19050 minutes.
    EXPECT_EQ(dialog->reminder(), (EditorReminder{QStringLiteral("email"), 2 * 10080 - 18 * 60 - 30}));
}

TEST_F(CustomReminderDialogTest, CloseAndEscapeSaveNothing)
{
    CustomReminderDialog *dialog = open(std::nullopt, false);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->header()->titleLabel()->text(), QStringLiteral("Custom reminder"));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton, {}, QPoint(5, 5));
    flush();
    EXPECT_FALSE(dialogOpen());
    open(std::nullopt, true);
    // Escape goes to the root widget, not to the dialog, so it must reach the open route from
    // there.
    QTest::keyClick(root.get(), Qt::Key_Escape);
    flush();
    EXPECT_FALSE(dialogOpen());
    // The list is never cleared in this test, so one check covers both ways of closing.
    EXPECT_TRUE(saved.isEmpty());
}

TEST(CustomReminderChoices, LabelsMethodsAndPrintableForms)
{
    // The stored method name differs from the label on screen: push is saved as "popup" but shown
    // as "Push Notification".
    EXPECT_EQ(calendarReminderPushMethod(CalendarReminderPushType::push), QStringLiteral("popup"));
    EXPECT_EQ(calendarReminderPushMethod(CalendarReminderPushType::email), QStringLiteral("email"));
    EXPECT_EQ(calendarReminderIntervalLabel(CalendarReminderIntervalType::hours), QStringLiteral("Hours"));
    EXPECT_EQ(calendarReminderAllDayIntervalLabel(CalendarReminderAllDayIntervalType::weeks), QStringLiteral("Weeks"));
    EXPECT_EQ(calendarEndLabel(CalendarEndType::date), QStringLiteral("Ends on date"));
    EXPECT_EQ(enumToString(CalendarReminderAllDayIntervalType::days), QStringLiteral("CalendarReminderAllDayIntervalType.days"));
    EXPECT_EQ(enumToString(CalendarOnType::weekday), QStringLiteral("CalendarOnType.weekday"));
}
