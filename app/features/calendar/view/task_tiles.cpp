#include "app/features/calendar/view/task_tiles.h"

#include "app/core/analytics/analytics.h"
#include "app/core/named_timers.h"
#include "app/core/start_task.h"
#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/sources/task_data_source.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/features/calendar/view/calendar_task_hooks.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace std::chrono_literals;

namespace quorin::calendar_view {

using namespace calendar_engine;

QRectF taskCheckBoxRect(const QRectF &tileBounds, bool compact, bool singleLine)
{
    const QRectF tile = tileBounds.adjusted(1, 0, -2, 0);
    if (compact)
        return QRectF(tile.left() + 4 + 8, tile.center().y() + 3, 16, 16);
    if (singleLine)
        return QRectF(tile.left() + 4, tile.center().y() - 6, 12, 12);
    return QRectF(tile.left() + 4, tile.top() + 2 + 1, 12, 12);
}

TaskTiles::TaskTiles(TaskTileHost host)
    : m_host(std::move(host)), m_context(std::make_unique<QObject>()), m_texts(std::make_unique<TextLayoutCache>(2048))
{
    // The task hooks say which tasks are done unless the host does.
    if (!m_host.isDone && m_host.hooks) {
        const std::shared_ptr<CalendarTaskHooks> hooks = m_host.hooks;
        m_host.isDone = [hooks](const QVariant &task) { return hooks->isDone && hooks->isDone(task); };
    }
}

TaskTiles::~TaskTiles() = default;

ItemTilePainter TaskTiles::painter()
{
    return [this](QPainter &painter, const AppointmentBuilderInfo &info) { paint(painter, info); };
}

QVariant TaskTiles::taskOf(const QVariant &item) const
{
    if (!m_host.hooks || !m_host.hooks->tasks || !m_host.hooks->facts)
        return {};
    std::optional<QString> id;
    if (item.metaType() == QMetaType::fromType<AppointmentRecord>())
        id = item.value<AppointmentRecord>().id;
    else
        return item;
    for (const QVariant &task : m_host.hooks->tasks()) {
        const TaskSourceFacts facts = m_host.hooks->facts(task);
        if ((facts.linkedEvent ? std::optional<QString>(eventKey(*facts.linkedEvent)) : facts.id) == id)
            return task;
    }
    return {};
}

namespace {

QColor alphaOf(QColor color, double alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

} // namespace

void TaskTiles::paint(QPainter &painter, const AppointmentBuilderInfo &info)
{
    if (info.items.isEmpty() || !m_host.hooks || !m_host.hooks->facts)
        return;
    const TileHostValues values = m_host.values ? m_host.values() : TileHostValues{TileHost::pane};
    const bool compact = compactTiles(values);
    const QRectF row = info.bounds.adjusted(1, 0, 0, 0);
    const double share = row.width() / double(info.items.size());
    for (qsizetype i = 0; i < info.items.size(); ++i) {
        const QVariant task = taskOf(info.items.at(i));
        if (!task.isValid())
            continue;
        const TaskSourceFacts facts = m_host.hooks->facts(task);
        const std::optional<QColor> base =
            facts.linkedEvent ? std::optional<QColor>(eventColor(*facts.linkedEvent)) : facts.backgroundColor;
        const std::optional<QDateTime> start =
            facts.start ? facts.start
                        : (facts.linkedEvent ? std::optional<QDateTime>(eventStartAt(*facts.linkedEvent)) : std::nullopt);
        if (!base || !start || !facts.displayEnd.isValid())
            continue; // draws nothing
        const TileColors colors = tileColorsOf(*base, values.dark);
        QRectF tile(row.left() + share * double(i), row.top(), share, row.height());
        tile.adjust(0, 0, -2, 0);
        if (tile.height() < 16)
            tile.setHeight(16);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath shape;
        shape.addRoundedRect(tile, 2, 2);
        const bool timedInMonth = values.monthView && !facts.isAllDay;
        painter.fillPath(shape, compact ? ui::surfaceVariantColor()
                                        : (timedInMonth ? QColor(Qt::transparent) : colors.background));
        const double barWidth = compact ? 4 : 2;
        if (compact || facts.linkedEvent)
            painter.fillRect(QRectF(tile.left(), tile.top(), barWidth, tile.height()),
                             compact ? colors.item : alphaOf(colors.accent, 0.8));
        const bool singleLine = facts.isAllDay || isMultiDay(*start, facts.displayEnd);
        QRectF content = tile.adjusted(barWidth + (compact ? 8 : 4), compact ? 0 : 2, -4, 0);
        if (!facts.linkedEvent) {
            const QRectF box = taskCheckBoxRect(QRectF(row.left() + share * double(i), row.top(), share, row.height()),
                                                compact, singleLine);
            const bool done = m_host.isDone && m_host.isDone(task);
            if (done) {
                painter.setPen(compact ? QPen(colors.accent, 1) : Qt::NoPen);
                painter.setBrush(colors.accent);
                painter.drawRoundedRect(box, 4, 4);
                ui::paintIcon(painter, box, 0xE816, compact ? 12 : 8, Qt::white);
            } else {
                painter.setPen(QPen(colors.accent, 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            }
            content.setLeft(box.right() + (compact ? 6 : 4));
        }
        const QString title = facts.linkedEvent ? eventTitle(*facts.linkedEvent).value_or(QStringLiteral("New Event"))
                                                : facts.title.value_or(QStringLiteral("New Event"));
        if (content.width() > 0 && content.height() >= lineHeightOf(ui::bodyMediumTextStyle(), values.textScale)) {
            TextRequest text{title, ui::bodyMediumTextStyle().withColor(alphaOf(colors.text, 0.8)), content.width(),
                             singleLine ? 1 : 3, values.textScale};
            text.ellipsis = content.width() >= 50 ? QStringLiteral("\u2026") : QString();
            const auto laid = m_texts->get(text);
            painter.setClipRect(tile);
            const double y = singleLine || compact ? content.center().y() - laid->size.height() / 2 : content.top();
            laid->draw(painter, QPointF(content.left(), y));
        }
        painter.restore();
    }
}

bool TaskTiles::pressAt(const QVariant &item, const QRectF &bounds, const QPointF &local)
{
    const QVariant task = taskOf(item);
    if (!task.isValid() || !m_host.hooks || !m_host.hooks->facts)
        return false;
    const TaskSourceFacts facts = m_host.hooks->facts(task);
    if (facts.linkedEvent)
        return false;
    const TileHostValues values = m_host.values ? m_host.values() : TileHostValues{TileHost::pane};
    const bool singleLine = facts.isAllDay || (facts.start && isMultiDay(*facts.start, facts.displayEnd));
    // A little slack around the small box.
    const QRectF box = taskCheckBoxRect(bounds, compactTiles(values), singleLine).adjusted(-4, -4, 4, 4);
    if (!box.contains(local))
        return false;
    std::optional<QDateTime> occurrence = facts.start;
    if (item.metaType() == QMetaType::fromType<AppointmentRecord>())
        occurrence = item.value<AppointmentRecord>().startTime;
    toggleTaskFromTile(task, occurrence);
    return true;
}

void TaskTiles::toggleTaskFromTile(const QVariant &task, const std::optional<QDateTime> &occurrenceStart)
{
    if (!m_host.hooks || !m_host.hooks->facts)
        return;
    const TaskSourceFacts facts = m_host.hooks->facts(task);
    const QString tag = QStringLiteral("toggleTaskStatus") + facts.id.value_or(QString());
    const QDateTime occurrence = occurrenceStart.value_or(facts.start.value_or(QDateTime()));
    named::throttle(tag, 50ms, m_context.get(), [this, task, facts, occurrence] {
        ++m_toggles;
        const bool done = m_host.isDone && m_host.isDone(task);
        if (!done && !facts.isCancelled) {
            if (m_host.track)
                m_host.track(QStringLiteral("home_task_check_done"));
            else
                startTask(trackEvent(QStringLiteral("home_task_check_done")), "logging a task check");
        }
        if (m_host.hooks->toggleTaskDone)
            m_host.hooks->toggleTaskDone(task, occurrence, m_host.tab);
    });
}

} // namespace quorin::calendar_view
