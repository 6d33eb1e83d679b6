#include "engine_widget_fixture.h"

#include "app/core/errors.h"

#include <QWheelEvent>

using namespace quorin::calendar_engine;
using namespace quorin::calendar_engine::test;

namespace {

void wheel(QWidget *target, int angle)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

// The schedule of the week of Monday 13 May 2024: two meetings on Tuesday, nothing on
// the display date (Wednesday), an all-day offsite on Thursday. Rows from the week's
// top: week header 0-20, Tuesday 20-130, "No events" for Wednesday 130-188, Thursday
// 188-246.
class AgendaListWidgetTest : public EngineWidgetTest {
protected:
    void showSchedule(QSize size = QSize(800, 600), const QString &locale = QStringLiteral("en_US"),
                      std::function<void(CalendarViewWidgetConfig &)> adjust = {})
    {
        source.add("stand-up", "2024-05-14T09:00", "2024-05-14T09:30");
        source.add("lunch", "2024-05-14T12:00", "2024-05-14T13:00");
        source.add("offsite", "2024-05-16T00:00", "2024-05-17T00:00", true);
        controller.update({.agendaDate = at("2024-05-13T00:00")});
        CalendarViewWidgetConfig config = configFor(CalendarView::schedule, "2024-05-15T09:00");
        config.locale = locale;
        if (adjust)
            adjust(config);
        show(config, size);
        ASSERT_NE(calendar->agendaList(), nullptr);
        agenda = calendar->agendaList();
    }
    void tap(QPoint at)
    {
        taps.clear();
        QTest::mouseClick(agenda->viewport(), Qt::LeftButton, {}, at);
    }
    void move(QPoint at)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), agenda->viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(agenda->viewport(), &event);
    }
    AgendaListWidget *agenda = nullptr;
};

TEST_F(AgendaListWidgetTest, TapsReportTheDateColumnAnEmptyDayOrTheItemUnderThePointer)
{
    showSchedule();
    ASSERT_EQ(agenda->scrollOffset(), 0);
    struct Case {
        QPoint at;
        std::optional<CalendarElement> element;
        QDate date;
        QVariantList items;
    };
    const QVariantList both{QStringLiteral("stand-up"), QStringLiteral("lunch")};
    const Case cases[] = {
        // Tuesday's row starts at 20: its date column is 44 wide, its items from 6 down,
        // each 46 high with a gap of 6.
        {{44, 20 + 30}, CalendarElement::viewHeader, QDate(2024, 5, 14), both},
        {{45, 20 + 30}, CalendarElement::appointment, QDate(2024, 5, 14), {QStringLiteral("stand-up")}},
        {{300, 20 + 5}, std::nullopt, {}, {}},
        {{300, 20 + 57}, CalendarElement::appointment, QDate(2024, 5, 14), {QStringLiteral("stand-up")}},
        {{300, 20 + 58}, CalendarElement::appointment, QDate(2024, 5, 14), {QStringLiteral("lunch")}},
        {{300, 20 + 109}, CalendarElement::appointment, QDate(2024, 5, 14), {QStringLiteral("lunch")}},
        // Wednesday without events.
        {{300, 130 + 20}, CalendarElement::calendarCell, QDate(2024, 5, 15), {}},
        {{20, 130 + 20}, CalendarElement::viewHeader, QDate(2024, 5, 15), {}},
        {{300, 188 + 30}, CalendarElement::appointment, QDate(2024, 5, 16), {QStringLiteral("offsite")}},
        // The week header is no row of items.
        {{300, 10}, std::nullopt, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at.x() << "," << c.at.y());
        tap(c.at);
        if (!c.element) {
            EXPECT_TRUE(taps.isEmpty());
            continue;
        }
        ASSERT_EQ(taps.size(), 1);
        EXPECT_EQ(taps.first().element, *c.element);
        EXPECT_EQ(taps.first().date, QDateTime(c.date, QTime(0, 0)));
        EXPECT_EQ(taps.first().items, c.items);
        EXPECT_EQ(taps.first().position.y(), c.at.y() - (c.at.y() >= 188 ? 188 : c.at.y() >= 130 ? 130 : 20));
    }
}

TEST_F(AgendaListWidgetTest, RightToLeftTheDateColumnIsAtTheRight)
{
    showSchedule(QSize(400, 600), QStringLiteral("ar"));
    tap({357, 20 + 30});
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps.first().element, CalendarElement::viewHeader);
    tap({356, 20 + 30});
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps.first().element, CalendarElement::appointment);
}

TEST_F(AgendaListWidgetTest, TheDateLabelAndTheEmptyDayMessageGoToTheScheduleCallbacksWhenSet)
{
    QList<QDate> dayHeaders;
    QList<QDate> weekHeaders;
    showSchedule(QSize(800, 600), QStringLiteral("en_US"), [&](CalendarViewWidgetConfig &config) {
        config.scheduleViewSettings.dayHeader.onTap = [&dayHeaders](QDate d) { dayHeaders.append(d); };
        config.scheduleViewSettings.weekHeader.onTap = [&weekHeaders](QDate d) { weekHeaders.append(d); };
    });
    tap({20, 20 + 30});
    EXPECT_EQ(dayHeaders, QList<QDate>{QDate(2024, 5, 14)});
    EXPECT_TRUE(taps.isEmpty());
    tap({300, 130 + 20});
    tap({300, 10});
    EXPECT_EQ(weekHeaders, (QList<QDate>{QDate(2024, 5, 15), QDate(2024, 5, 13)}));
    EXPECT_TRUE(taps.isEmpty());
    // The items are still the row's.
    tap({300, 20 + 30});
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps.first().element, CalendarElement::appointment);
}

TEST_F(AgendaListWidgetTest, HoverFollowsThePointerAndLeavingARowClearsIt)
{
    showSchedule();
    move({20, 20 + 30});
    ASSERT_TRUE(agenda->hover().date);
    EXPECT_EQ(*agenda->hover().date, (AgendaHoverDetails{QDate(2024, 5, 14), QPointF(20, 30)}));
    EXPECT_FALSE(agenda->hover().item);

    move({200, 20 + 40});
    EXPECT_FALSE(agenda->hover().date);
    ASSERT_TRUE(agenda->hover().item);
    EXPECT_EQ(*agenda->hover().item, (AgendaHoverDetails{QDate(2024, 5, 14), QPointF(200, 40)}));

    move({200, 130 + 10});
    ASSERT_TRUE(agenda->hover().item);
    EXPECT_EQ(agenda->hover().item->date, QDate(2024, 5, 15));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(agenda, &leave);
    EXPECT_EQ(agenda->hover(), AgendaHover{});
}

TEST_F(AgendaListWidgetTest, TheListKeepsItsPlaceWhenItIsLaidOutAgain)
{
    showSchedule();
    wheel(agenda->viewport(), -600);
    ASSERT_EQ(agenda->scrollOffset(), 300);
    ASSERT_FALSE(agendaDates.isEmpty());
    const QDate shownDate = calendar->state().currentDate().date();
    EXPECT_NE(shownDate, QDate(2024, 5, 15));

    // A new size lays the list out again; so does a new event.
    calendar->resize(700, 500);
    settle();
    EXPECT_EQ(agenda->scrollOffset(), 300);
    source.add("review", "2024-06-03T10:00", "2024-06-03T11:00");
    source.notifyListeners(CalendarDataSourceAction::add, {QStringLiteral("review")});
    settle();
    EXPECT_EQ(calendar->agendaList()->scrollOffset(), 300);
    EXPECT_EQ(calendar->state().currentDate().date(), shownDate);

    // Above the display week lie the earlier weeks.
    wheel(agenda->viewport(), 620);
    EXPECT_EQ(agenda->scrollOffset(), -10);
    const std::optional<AgendaListWidget::RowAt> top = agenda->rowAt(0);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->weekStart, QDate(2024, 5, 6));
}

TEST_F(AgendaListWidgetTest, ARepeatingEventReachesTheTapAsARecordOfItsOccurrence)
{
    // Every day at 8 from Monday, before the week's other items.
    source.add("gym", "2024-05-13T08:00", "2024-05-13T08:45", false, "FREQ=DAILY;COUNT=3");
    showSchedule();
    // Monday's row: the first after the week header.
    tap({300, 20 + 30});
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps.first().date, at("2024-05-13T00:00"));
    ASSERT_EQ(taps.first().items.size(), 1);
    const QVariant item = taps.first().items.first();
    ASSERT_EQ(item.metaType(), QMetaType::fromType<AppointmentRecord>());
    const AppointmentRecord occurrence = item.value<AppointmentRecord>();
    EXPECT_EQ(occurrence.subject, QStringLiteral("gym"));
    EXPECT_EQ(occurrence.startTime, at("2024-05-13T08:00"));
    EXPECT_EQ(occurrence.endTime, at("2024-05-13T08:45"));
}

// What a person sees of the schedule and of a month with its agenda list: the week header,
// the two Tuesday meetings with a dot of their colour beside the date column, the empty
// Wednesday's message and the Thursday offsite.
TEST_F(AgendaListWidgetTest, TheScheduleDrawsItsRowsInBothThemes)
{
    showSchedule();
    calendar->setAutoFillBackground(true);
    quorin::ui::test::saveGalleryInBothThemes(calendar.get(), QStringLiteral("calendar_schedule"),
                                              &quorin::ui::schemeBackgroundColor);
    const QImage image = calendar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor tile(0xFF3F51B5);
    // Tuesday's rows start 6 below its row (20) and are 46 high, 6 apart. A row as wide
    // as this one shows its colour as a dot beside the date column, not as a filled tile.
    for (int y : {20 + 6 + 23, 20 + 6 + 46 + 6 + 23, 188 + 6 + 23}) {
        EXPECT_TRUE(quorin::ui::test::colorNear(image.pixelColor(60, y), tile)) << y;
        EXPECT_FALSE(quorin::ui::test::colorNear(image.pixelColor(400, y), tile)) << y;
    }
    EXPECT_FALSE(quorin::ui::test::colorNear(image.pixelColor(400, 20 + 3), tile));
    EXPECT_FALSE(quorin::ui::test::colorNear(image.pixelColor(400, 130 + 29), tile)) << "the empty Wednesday";
    EXPECT_FALSE(quorin::ui::test::colorNear(image.pixelColor(20, 20 + 29), tile)) << "the date column";
    calendar.reset();

    controller = CalendarViewController();
    controller.update({.agendaDate = at("2024-05-13T00:00")});
    CalendarViewWidgetConfig config = configFor(CalendarView::month, "2024-05-15T09:00");
    config.layoutSize = QSizeF(800, 600);
    show(config);
    calendar->setAutoFillBackground(true);
    quorin::ui::test::saveGalleryInBothThemes(calendar.get(), QStringLiteral("calendar_month_with_agenda"),
                                              &quorin::ui::schemeBackgroundColor);
    const QImage month = calendar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(quorin::ui::test::colorNear(month.pixelColor(60, 264 + 20 + 6 + 23), tile));
}

// A tap handler that throws ends in the list's own event handler, not in Qt (which would
// end the program): it is reported once and the next taps are handled as before.
TEST_F(AgendaListWidgetTest, ATapWhoseHandlerThrowsIsReportedOnceAndTheListGoesOn)
{
    static QStringList reported;
    reported.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
        if (context.category && QByteArray(context.category) == "quorin.guarded")
            reported << text;
    });
    bool throwing = true;
    showSchedule(QSize(800, 600), QStringLiteral("en_US"), [this, &throwing](CalendarViewWidgetConfig &config) {
        config.onTap = [this, &throwing](const CalendarTapInfo &info) {
            if (throwing)
                throw quorin::StateError(QStringLiteral("the tapped event is gone"));
            taps.append(info);
        };
    });
    const QPoint standUp(300, 20 + 30);
    tap(standUp);
    tap(standUp);
    EXPECT_TRUE(taps.isEmpty());
    throwing = false;
    tap(standUp);
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps.first().items, QVariantList{QStringLiteral("stand-up")});
    qInstallMessageHandler(previous);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.first().contains("the tapped event is gone"));
}
