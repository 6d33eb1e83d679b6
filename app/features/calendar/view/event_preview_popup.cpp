/*
 * Builds the card that lists one day's events, and opens it as an anchored popup.
 * openEventPreviewPopup wires the callbacks and passes a factory for the card; the constructor
 * sorts the events and stacks the header, one PreviewRow per event and the button to the day view.
 * A click on a row goes through the callback to the editing hooks, which open the event, while the
 * close button reaches the route through a shared holder filled after the popup is shown. The rows
 * paint themselves, and they share the layout of their text with previewRowText.
 */
#include "app/features/calendar/view/event_preview_popup.h"

#include "app/core/guarded_call.h"
#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/view/calendar_editing_hooks.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <tuple>

namespace quorin::calendar_view {

using namespace ui;

namespace {

constexpr char32_t kCloseGlyph = 59416;

// All-day events come first, then the others by time of day, with the calendar id and the event
// key settling ties. The date is left out on purpose of the order within one day: an event that
// began yesterday at 22:00 is listed after one that begins today at 09:00.
auto previewKey(const EventEntity &event)
{
    const QDateTime start = eventStartAt(event);
    return std::make_tuple(eventIsAllDay(event) ? 0 : 1, start.time().msecsSinceStartOfDay(), event.calendar.id,
                           eventKey(event));
}

// Finds the calendar owner's answer by matching the calendar's e-mail against the attendees; the
// first match counts. With no match the result is empty, which equals none of the answers, so the
// row is painted as an ordinary event.
std::optional<EventAttendeeResponseStatus> ownAnswer(const EventEntity &event)
{
    const QString email = event.calendar.email.value_or(QString());
    for (const EventAttendeeEntity &attendee : eventAttendees(event)) {
        if (attendee.email == email)
            return attendee.responseStatus;
    }
    return std::nullopt;
}

// One row of the card: a bar in the accent colour, the start time and the title.
class PreviewRow : public QWidget {
public:
    PreviewRow(EventEntity event, std::function<void(const EventEntity &, const QPoint &)> onOpen)
        : m_event(std::move(event)), m_onOpen(std::move(onOpen))
    {
        setObjectName(QStringLiteral("eventPreviewRow"));
        setCursor(Qt::PointingHandCursor);
        // The update() is needed as well as the height: a theme change can alter the colours while
        // the height stays the same, and then nothing else here asks for a repaint.
        onStyleChanged(this, [this] { setFixedHeight(qRound(px(17))); update(); });
    }
    const EventEntity &event() const { return m_event; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = currentBrightness() == Brightness::dark;
        // A calendar without a colour gets this fixed one, since an empty text would make an
        // invalid QColor.
        const QColor item(m_event.calendar.backgroundColor.isEmpty() ? QStringLiteral("#039BE5")
                                                                     : m_event.calendar.backgroundColor);
        const bool allDay = eventIsAllDay(m_event);
        const std::optional<EventAttendeeResponseStatus> answer = ownAnswer(m_event);
        const bool unanswered = answer == EventAttendeeResponseStatus::needsAction;
        const QRectF box(0, 0, width(), height());
        // Just all-day events have a tinted background. On a dark theme a colour with lightness of
        // 0.6 or less gets twice the opacity, 0.3 instead of 0.15, so that it still stands out.
        if (allDay)
            painter.fillRect(box, withAlpha(item, dark && item.lightnessF() <= 0.6 ? 0.3 : 0.15));
        // An outline marks an unanswered invitation and takes the place of the bar, also for an
        // all-day event. A timed event that is not awaiting an answer gets neither. The half-pixel
        // inset keeps the line inside the row.
        if (unanswered) {
            painter.setPen(QPen(item, 1));
            painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        } else if (allDay) {
            const QColor bar = answer == EventAttendeeResponseStatus::tentative ? withAlpha(item, 0.85) : item;
            painter.fillRect(QRectF(0, 0, px(2), height()), bar);
        }
        QFont font = bodyMediumTextStyle().font();
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        double x = px(4);
        const double right = width() - px(4);
        const double top = unanswered ? 0 : px(2);
        const QRectF text(x, top, right - x, height() - top);
        QString prefix;
        if (!allDay) {
            prefix = formatShortTime(eventStartAt(m_event)) + QStringLiteral("  ");
            QFont appFont = applyAppFont(bodyMediumTextStyle()).font();
            painter.setFont(appFont);
            painter.setPen(item);
            painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, prefix);
            // Measured in the font the time was drawn with, which may differ from the title's;
            // measuring with the other font could leave a gap or an overlap.
            x += QFontMetricsF(appFont).horizontalAdvance(prefix);
            painter.setFont(font);
        }
        // previewRowText opens a timed event with this same prefix, so cutting off its length
        // leaves the part drawn in the text colour. For an all-day event the prefix is empty and
        // the whole text stays.
        const QString body = previewRowText(m_event).mid(prefix.size());
        painter.setPen(withAlpha(themeOutlineVariantColor(), 0.8));
        // In a narrow row the time can already reach past the right edge; the floor of zero keeps
        // the width from going negative.
        const double space = std::max(0.0, right - x);
        // Below 50 scaled pixels the text is cut off by the clip rectangle instead of ending in an
        // ellipsis, which would take up much of the little room there is.
        const QString shown = width() >= px(50) ? metrics.elidedText(body, Qt::ElideRight, space) : body;
        painter.setClipRect(QRectF(x, 0, space, height()));
        painter.drawText(QRectF(x, top, space, height() - top), Qt::AlignLeft | Qt::AlignTop, shown);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so the rectangle test lets a user cancel by dragging off the row. The global position is
        // passed on to place the event's popup.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen)
            m_onOpen(m_event, event->globalPosition().toPoint());
    }

private:
    EventEntity m_event;
    std::function<void(const EventEntity &, const QPoint &)> m_onOpen;
};

// Paints the day number and the weekday side by side in two fonts, centred as one text.
class DayTitle : public QWidget {
public:
    explicit DayTitle(const QDateTime &day) : m_day(day) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QString number = QString::number(m_day.date().day()) + QLatin1Char(' ');
        // The English locale is fixed, so the weekday does not follow the system language: a
        // Wednesday the 5th reads "5 WED".
        const QString weekday = QLocale(QLocale::English).toString(m_day.date(), QStringLiteral("ddd")).toUpper();
        const QFont numberFont = themeTitleMediumStyle().font();
        const QFont weekdayFont = labelMediumTextStyle().font();
        // Each part is measured in its own font, and the sum gives the left edge that centres the
        // pair. Parts 20 and 30 wide in a title 100 wide start at 25 and 45.
        const double total = QFontMetricsF(numberFont).horizontalAdvance(number) +
                             QFontMetricsF(weekdayFont).horizontalAdvance(weekday);
        double x = (width() - total) / 2;
        painter.setFont(numberFont);
        painter.setPen(themeOutlineVariantColor());
        painter.drawText(QRectF(x, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, number);
        x += QFontMetricsF(numberFont).horizontalAdvance(number);
        painter.setFont(weekdayFont);
        painter.setPen(secondaryTextColor());
        painter.drawText(QRectF(x, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, weekday);
    }

private:
    QDateTime m_day;
};

class CloseGlyph : public QWidget {
public:
    CloseGlyph()
    {
        // The click has to reach the button underneath, which owns the tap handler.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintIcon(painter, rect(), kCloseGlyph, 16, themeOutlineVariantColor());
    }
};

class ButtonText : public QWidget {
public:
    explicit ButtonText(QString text) : m_text(std::move(text)) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QSize sizeHint() const override
    {
        // Rounded up, because rounding down could cut off the last fraction of a pixel of the
        // text.
        const QFontMetricsF metrics(labelMediumTextStyle().font());
        return QSize(qCeil(metrics.horizontalAdvance(m_text)), qCeil(metrics.height()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(labelMediumTextStyle().font());
        painter.setPen(themeOnSecondaryColor());
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

bool compareEventsForPreview(const EventEntity &a, const EventEntity &b) { return previewKey(a) < previewKey(b); }

QString previewRowText(const EventEntity &event)
{
    const std::optional<QString> title = eventTitle(event);
    const QString name = title ? *title : QStringLiteral("New Event");
    // An all-day event has no time to show, so its text is the name alone.
    if (eventIsAllDay(event))
        return name;
    const QDateTime start = eventStartAt(event);
    const QDateTime end = eventEndAt(event);
    const QString startText = formatShortTime(start);
    // PreviewRow depends on this opening, the start time and exactly two spaces: it draws that
    // part itself and removes as many characters from this text. Change both together.
    QString text = startText + QStringLiteral("  ") + name;
    const bool longer = wholeDays(dstAwareDifference(start, end)) >= 1 && start.date() != end.date();
    if (longer)
        text += QStringLiteral(" · ") + startText + QLatin1Char(' ');
    return text;
}

EventPreviewPopup::EventPreviewPopup(QList<EventEntity> events, QDateTime day,
                                     std::function<void(const QDateTime &)> onGoToDayView,
                                     std::function<void(const EventEntity &, const QPoint &)> onOpenEvent,
                                     std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_events(std::move(events)), m_day(std::move(day))
{
    setObjectName(QStringLiteral("eventPreviewPopup"));
    // Sorted before the rows are made, since they are added in list order.
    std::stable_sort(m_events.begin(), m_events.end(), compareEventsForPreview);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(qRound(px(10)), qRound(px(10)), qRound(px(10)), 0);
    headerRow->setSpacing(0);
    QuorinButtonStyle closeStyle;
    closeStyle.width = 28;
    closeStyle.height = 28;
    closeStyle.borderRadius = 6;
    auto *close = new QuorinButton(closeStyle, QuorinButtonAnimationType::scaleAndOpacity, header);
    close->setObjectName(QStringLiteral("eventPreviewClose"));
    close->setChild(new CloseGlyph);
    close->onTap = [onClose] {
        if (onClose)
            onClose();
    };
    headerRow->addWidget(close);
    headerRow->addWidget(new DayTitle(m_day), 1);
    // Balances the close button, so that the title is centred in the card and not just in the
    // space beside the button. At scale 1 a card 200 wide gives the title 124, from 38 to 162,
    // with its middle at 100.
    headerRow->addSpacing(qRound(px(28)));
    header->setFixedHeight(qRound(px(38)));
    column->addWidget(header);

    column->addSpacing(qRound(px(6)));
    for (const EventEntity &event : m_events) {
        auto *row = new PreviewRow(event, onOpenEvent);
        row->setParent(this);
        column->addSpacing(qRound(px(0.5)));
        column->addWidget(row);
        column->addSpacing(qRound(px(0.5)));
        m_rows.append(row);
    }
    column->addSpacing(qRound(px(12)));

    QuorinButtonStyle goStyle;
    goStyle.height = 28;
    goStyle.padding = QMarginsF(16, 0, 16, 0);
    goStyle.borderRadius = 6;
    goStyle.backgroundColor = ThemeColor(&themeSecondaryColor);
    auto *go = new QuorinButton(goStyle, QuorinButtonAnimationType::scaleAndOpacity, this);
    go->setObjectName(QStringLiteral("eventPreviewGoToDay"));
    go->setChild(new ButtonText(QStringLiteral("Go to Day View")));
    // The handler keeps its own copy of the day, so it does not have to read it from a card that
    // the same tap closes.
    const QDateTime shownDay = m_day;
    go->onTap = [onGoToDayView, shownDay] {
        // Every popup and dialog closes before the calendar moves.
        if (RootHost *root = UiGlobals::rootHost())
            root->popUntil([first = root->routes().value(0)](Route *route) { return route == first; });
        if (onGoToDayView)
            onGoToDayView(shownDay);
    };
    m_goToDay = go;
    column->addWidget(go, 0, Qt::AlignHCenter);
    column->addSpacing(qRound(px(12)));
}

void EventPreviewPopup::paintEvent(QPaintEvent *)
{
    runGuarded("EventPreviewPopup::paintEvent", [&] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The card paints its own rounded background, because openEventPreviewPopup asks for a
        // popup with a fully transparent colour. The radius of 10 is the one given in that
        // request.
        painter.setBrush(popupFillColor());
        painter.drawRoundedRect(QRectF(rect()), px(10), px(10));
    });
}

void openEventPreviewPopup(state::ProviderContainer &container, const QPointF &topLeft, QList<EventEntity> events,
                           const QDateTime &day, TabType tab, std::function<void(const QDateTime &)> onGoToDayView)
{
    // The close callback is made before the route exists, so both share this holder, which is
    // filled once the popup is shown. The QPointer inside turns null when the route is destroyed.
    auto route = std::make_shared<QPointer<DismissBarrierRoute>>();
    // With a disposed container there are no hooks; the card still opens, but a click on a row
    // does nothing.
    const std::shared_ptr<CalendarEditingHooks> hooks =
        container.isDisposed() ? nullptr : container.read(calendarEditingHooksProvider);
    AnchoredPopupRequest request;
    request.color = ThemeColor(QColor(0, 0, 0, 0));
    request.anchor = topLeft;
    request.width = EventPreviewPopup::kWidth;
    request.radius = 10;
    request.location = PopupMenuLocation::point;
    // Everything is captured by value, because the factory can be called after this function has
    // returned.
    request.content = [events, day, tab, hooks, route, onGoToDayView] {
        return new EventPreviewPopup(
            events, day, onGoToDayView,
            [hooks, day, tab](const EventEntity &event, const QPoint &global) {
                if (!hooks || !hooks->openEventPopup)
                    return;
                PopupPlace place;
                place.topLeft = global;
                place.width = 276;
                // Combines the previewed day with the event's start time, dropping the seconds. An
                // event that began on Monday at 22:15:30, opened from Wednesday's card, is passed
                // on as Wednesday 22:15.
                const QTime at = eventStartAt(event).time();
                hooks->openEventPopup(place, event, QDateTime(day.date(), QTime(at.hour(), at.minute())), tab,
                                      CalendarTaskEditSourceType::editOriginal);
            },
            [route] {
                // Null once the route is gone, so a late tap on the close button has no effect.
                if (*route)
                    (*route)->close();
            });
    };
    *route = showAnchoredPopup(request);
}

} // namespace quorin::calendar_view
