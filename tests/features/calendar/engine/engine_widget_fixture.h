/*
 * Sets up a whole calendar widget for tests, with a source whose events are written as plain
 * texts. A test fills the source, builds a config with configFor and passes it to show, which
 * makes the widget and runs the event loop. The config's callbacks write what the calendar reports
 * into the fixture's members, where the test reads it. The calendar listens to the source and the
 * controller, so both must outlive it.
 */
#pragma once

#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "tests/ui/ui_fixture.h"

#include <QCoreApplication>

#include <memory>

namespace quorin::calendar_engine::test {

inline QDateTime at(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

// A calendar of events read by position, standing for the app's event source; the
// objects it hands out are the events' ids.
class RecordingSource : public EngineDataSource {
public:
    struct Event {
        QString id;
        QDateTime start;
        QDateTime end;
        bool allDay = false;
        std::optional<QString> rule;
    };
    QList<Event> events;

    void add(const char *id, const char *start, const char *end, bool allDay = false, const char *rule = nullptr)
    {
        // The events and the objects handed out grow together, so one position means the same
        // event in both.
        events.append({QString::fromUtf8(id), at(start), at(end), allDay,
                       rule ? std::optional<QString>(QString::fromLatin1(rule)) : std::nullopt});
        // The list is unset until the first add, so a source without events offers no list at all.
        if (!appointments)
            appointments = QList<QVariant>();
        appointments->append(QString::fromUtf8(id));
    }
    QDateTime startTimeAt(qsizetype i) const override { return events.at(i).start; }
    QDateTime endTimeAt(qsizetype i) const override { return events.at(i).end; }
    std::optional<QString> recurrenceRuleAt(qsizetype i) const override { return events.at(i).rule; }
    QList<QDateTime> exceptionDatesAt(qsizetype) const override { return {}; }
    SourceObjectFields fieldsAt(qsizetype i) const override
    {
        SourceObjectFields fields;
        fields.id = events.at(i).id;
        fields.subject = events.at(i).id;
        fields.isAllDay = events.at(i).allDay;
        fields.color = QColor(0xFF3F51B5);
        return fields;
    }
};

// A shown 800 x 600 calendar over a recording source; what the component reports is kept.
class EngineWidgetTest : public ui::test::UiTest {
protected:
    void TearDown() override
    {
        calendar.reset();
        UiTest::TearDown();
    }

    CalendarViewWidgetConfig configFor(CalendarView view, const char *displayDate)
    {
        CalendarViewWidgetConfig config;
        config.view = view;
        config.firstDayOfWeek = 1;
        config.initialDisplayDate = at(displayDate);
        config.onTap = [this](const CalendarTapInfo &info) { taps.append(info); };
        config.onViewChanged = [this](const ViewChangedInfo &) { ++viewChanges; };
        config.onAgendaDateChanged = [this](QDate d) { agendaDates.append(d); };
        config.storeAllDayPanelExpanded = [this](bool expanded) { storedExpanded.append(expanded); };
        config.todayHighlightColor = QColor(0xFF2196F3);
        return config;
    }

    // Shows the calendar and lets the zone rules load, as the program does.
    void show(CalendarViewWidgetConfig config, QSize size = QSize(800, 600))
    {
        // The new widget is built before the old one is destroyed, so a test that shows twice
        // resets the calendar itself first.
        calendar = std::make_unique<CalendarViewWidget>(std::move(config), source, controller, page);
        calendar->setGeometry(QRect(QPoint(0, 0), size));
        calendar->show();
        settle();
    }
    void settle()
    {
        // Several rounds, since handling one event can post another that waits for a later one.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            advance(16);
        }
    }
    // Needs a view with a pager. The schedule view has none, so tests ask calendar->pager() there.
    CalendarPager &pager() { return *calendar->pager(); }
    QList<QDate> slotFirstDates()
    {
        QList<QDate> dates;
        // A slot without dates gives an invalid date instead of reading past the end of the list.
        for (int slot = 0; slot < 3; ++slot)
            dates.append(pager().slotDates(slot).value(0).date());
        return dates;
    }

    // Declared before the calendar, so that the calendar is destroyed first.
    RecordingSource source;
    CalendarViewController controller;
    std::unique_ptr<CalendarViewWidget> calendar;
    QList<CalendarTapInfo> taps;
    QList<QDate> agendaDates;
    QList<bool> storedExpanded;
    int viewChanges = 0;
};

} // namespace quorin::calendar_engine::test
