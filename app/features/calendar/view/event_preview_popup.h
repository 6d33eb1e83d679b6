#pragma once

// The small card that lists every event of one day when the calendar cannot show them
// all in place: the day, one compact row per event, and "Go to Day View". A row opens
// the event's popup; the card edits nothing and shows the list it was opened with.

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/data/event_entity.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

namespace quorin::calendar_view {

// The order of the rows: an all-day event before a timed one, then by the time of day
// of the start, the calendar id and the event key (a total order).
bool compareEventsForPreview(const EventEntity &a, const EventEntity &b);

// The main line of a row: a timed event's start time and two blanks, then the title
// ("New Event" without one), and for a timed event of a day or more that ends on another
// day " · " and the start time again.
QString previewRowText(const EventEntity &event);

class EventPreviewPopup : public QWidget {
    Q_OBJECT
public:
    EventPreviewPopup(QList<EventEntity> events, QDateTime day, std::function<void(const QDateTime &)> onGoToDayView,
                      std::function<void(const EventEntity &, const QPoint &globalPosition)> onOpenEvent,
                      std::function<void()> onClose, QWidget *parent = nullptr);

    static constexpr int kWidth = 200;

    const QList<EventEntity> &events() const { return m_events; }
    QDateTime day() const { return m_day; }
    // The rows in their order, each a widget named "eventPreviewRow".
    QList<QWidget *> rows() const { return m_rows; }
    QWidget *goToDayViewButton() const { return m_goToDay; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<EventEntity> m_events;
    QDateTime m_day;
    QList<QWidget *> m_rows;
    QWidget *m_goToDay = nullptr;
};

// Opens the card for `day` at the global point `topLeft` over a transparent barrier.
// "Go to Day View" closes every popup and dialog before `onGoToDayView` runs; a row
// opens the event's popup through the container's editing hooks.
void openEventPreviewPopup(state::ProviderContainer &container, const QPointF &topLeft, QList<EventEntity> events,
                           const QDateTime &day, TabType tab, std::function<void(const QDateTime &)> onGoToDayView);

} // namespace quorin::calendar_view
