#include "app/features/task/ui/task_list_pane.h"

#include "app/features/task/application/task_user_action.h"

#include "app/core/analytics/analytics.h"
#include "app/core/named_timers.h"
#include "app/core/start_task.h"
#include "app/core/tab_type.h"
#include "app/features/task/application/task_actions.h"
#include "app/features/task/application/task_list_controller.h"
#include "app/features/task/ui/task_section_moves.h"
#include "app/features/task/ui/task_tab_prefs.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_lifecycle_watcher.h"
#include "app/ui/app_theme.h"
#include "app/ui/button_tooltip.h"
#include "app/ui/button_painter.h"
#include "app/ui/key_router.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/tooltip_overlay.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace quorin::task {

using ui::px;

namespace {

// The "Add task" row's hint, with the shortcut that opens the form anywhere in the task tab.
ui::QuorinButtonTooltip addTaskTooltip()
{
    ui::QuorinButtonTooltip tip;
    tip.items = {ui::QuorinButtonTooltipItem({ui::characterKey(QLatin1Char('n')), ui::LogicalKey::control},
                                             QStringLiteral("Add task"))};
    tip.location = ui::QuorinButtonTooltipLocation::pointer;
    tip.tab = int(TabType::task);
    return tip;
}

constexpr char kRowMime[] = "application/x-quorin-task-row";
constexpr double kNewTaskRowHeight = 40;
constexpr double kNewTaskRowMaxWidth = 720;
constexpr double kNewTaskRowSide = 16;
constexpr int kToggleThrottleMs = 200;
constexpr int kHourMs = 3600 * 1000;

// The next full hour after `now`: the local date, the hour plus one, minutes zero.
QDateTime nextFullHour(const QDateTime &now)
{
    const QDateTime hour(now.date(), QTime(now.time().hour(), 0), Qt::LocalTime);
    return hour.addSecs(3600);
}

void paintNewTaskButton(QPainter &painter, const QRectF &rect, bool hovered, double press)
{
    ui::QuorinButtonStyle style;
    style.borderRadius = 6;
    style.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.05);
    ui::ButtonPaintState look;
    look.highlighted = hovered;
    look.pressProgress = press;
    const double width = std::min(rect.width(), px(kNewTaskRowMaxWidth));
    const QRectF box(rect.left() + px(kNewTaskRowSide) - px(10), rect.top() + px(4),
                     width - 2 * px(kNewTaskRowSide) + px(20), rect.height() - px(8));
    ui::paintButton(painter, box, style, ui::QuorinButtonAnimationType::scale, look,
                    [&](QPainter &p, const QRectF &) {
                        const QColor color = ui::themeOutlineVariantColor();
                        ui::paintIcon(p, QRectF(box.left() + px(10), box.center().y() - px(8), px(16), px(16)), 59395,
                                      16, color);
                        const ui::TextStyle text = ui::bodyMediumTextStyle();
                        p.setFont(text.font());
                        p.setPen(color);
                        p.drawText(QRectF(box.left() + px(34), box.top(), box.width() - px(44), box.height()),
                                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Add task"));
                    });
}

QPixmap dragChip(const TaskEntity &task, double dpr)
{
    const ui::TextStyle style = ui::titleSmallTextStyle();
    const QString title = taskDisplayTitle(task).value_or(QString());
    const QFontMetricsF metrics(style.font());
    const double textWidth = std::min(metrics.horizontalAdvance(title), px(240 - 40 - 12));
    const QSizeF size(std::min(px(240), px(40) + textWidth + px(12)), std::max(px(40), metrics.height() + px(16)));
    QPixmap pixmap((size * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath chip;
    chip.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(1, 1, -1, -1), px(6), px(6));
    painter.fillPath(chip, ui::themeSurfaceColor());
    painter.setPen(QPen(ui::withAlpha(ui::themeOutlineVariantColor(), 0.2), 1));
    painter.drawPath(chip);
    const QRectF box(px(12), (size.height() - px(16)) / 2, px(16), px(16));
    QPainterPath boxPath;
    boxPath.addRoundedRect(box, px(5), px(5));
    const QColor color = task.backgroundColor.value_or(QColor(Qt::transparent));
    if (task.status == TaskStatus::done) {
        painter.fillPath(boxPath, color);
        ui::paintIcon(painter, box, 59414, 12, QColor(0xFF, 0xFF, 0xFF));
    } else {
        painter.setPen(QPen(color, px(1.5)));
        painter.drawPath(boxPath);
    }
    painter.setFont(style.font());
    painter.setPen(ui::themeOnSurfaceColor());
    painter.drawText(QRectF(px(40), 0, textWidth, size.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(title, Qt::ElideRight, textWidth));
    return pixmap;
}

} // namespace

TaskListPane::TaskListPane(state::ProviderContainer &providers, TaskPaneSlots slots, TabOperations operations,
                           QWidget *parent)
    : QWidget(parent), m_providers(providers), m_slots(std::move(slots)), m_operations(std::move(operations))
{
    setObjectName(QStringLiteral("taskListPane"));
    m_controller = providers.notifier(taskListControllerProvider);
    m_actions = std::make_unique<TaskActions>(providers);
    const std::shared_ptr<TaskTabPrefs> prefs = providers.read(taskTabPrefsProvider);
    if (prefs && prefs->detailWidth) {
        if (const std::optional<double> stored = prefs->detailWidth())
            m_detailWidth = *stored;
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_view = new ui::KeyedItemListView(this);
    m_view->setObjectName(QStringLiteral("taskListView"));
    column->addWidget(m_view);
    ui::QuorinButtonStyle rowStyle;
    rowStyle.backgroundColor = ui::ThemeColor(QColor(Qt::transparent));
    rowStyle.hoverColor = ui::ThemeColor(QColor(Qt::transparent));
    rowStyle.selectedColor = ui::ThemeColor(QColor(Qt::transparent));
    rowStyle.borderRadius = 0;
    m_view->setRowStyle(rowStyle);
    m_view->setTopGap(8);
    m_view->setMasterColor(ui::ThemeColor(&ui::themeSurfaceColor));
    m_view->setDetailsColor(ui::ThemeColor(&ui::themeSurfaceColor));
    m_view->setBreakpoint(int(m_detailWidth) + 280);
    m_view->setDetailsWidth(m_detailWidth);
    m_view->setPaneBounds(kMinDetailWidth, kMaxDetailWidth);
    m_view->setDisableTapToOpen(true);
    QPointer<TaskListPane> self(this);
    m_view->onPaneResized = [self](double width) {
        if (self)
            self->detailWidthChanged(width);
    };

    QWidget *viewport = m_view->listArea()->viewport();
    viewport->installEventFilter(this);
    viewport->setMouseTracking(true);
    viewport->setAcceptDrops(true);
    connect(m_view->listArea()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeForm(); });

    m_widthTimer = new QTimer(this);
    m_widthTimer->setSingleShot(true);
    m_widthTimer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early
    m_widthTimer->setInterval(kWidthSaveDelayMs);
    connect(m_widthTimer, &QTimer::timeout, this, [this] {
        const std::shared_ptr<TaskTabPrefs> stored = m_providers.read(taskTabPrefsProvider);
        if (stored && stored->storeDetailWidth)
            stored->storeDetailWidth(m_pendingWidth);
        m_detailWidth = m_pendingWidth;
        m_view->setBreakpoint(int(m_detailWidth) + 280);
    });

    // The whole pane is the task tab's key scope; Ctrl+N is the "Add task" row's shortcut
    // while no form stands at the top.
    m_keys = new ui::TabKeyEventScope(this);
    m_keys->tab = int(TabType::task);
    m_keys->onKeyDown = [self](const ui::KeyEventInfo &info) {
        if (!self || !info.event || isTopMarker(self->m_newTaskDate))
            return false;
        const QKeyEvent *key = info.event;
        if (key->key() != Qt::Key_N || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
            return false;
        if (self->m_operations.openNewTaskForm)
            self->m_operations.openNewTaskForm(topMarkerDate());
        return true;
    };

    // The row is painted, not a button of its own: its tooltip follows the pointer over it.
    m_addTaskTip = new ui::TooltipOverlay(m_view->listArea()->viewport());
    m_addTaskTip->direction = ui::TooltipDirection::pointer;
    m_addTaskTip->axis = Qt::Horizontal;
    m_addTaskTip->edgeMargin = QMarginsF(16, 0, 16, 0);
    m_addTaskTip->fill = [] { return ui::popupFillColor(); };
    m_addTaskTip->message = [] { return ui::tooltipMessage(addTaskTooltip()); };

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(kHourMs);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { refreshController(); });
    scheduleHourlyRefresh();
    m_lifecycle = new ui::AppLifecycleWatcher(
        [self](bool active, bool initial) {
            if (!self || !active || initial)
                return;
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->refreshController();
            });
        },
        this);

    auto again = [self] {
        if (self)
            self->rebuild();
    };
    m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(
        providers.listen(taskListControllerProvider, [again](const TaskList *, const TaskList &) { again(); })));
    m_subscriptions.push_back(std::make_shared<ValueNotifier<TaskLabel>::Subscription>(
        m_controller->selectedLabel().listen(again)));
    m_subscriptions.push_back(std::make_shared<ValueNotifier<QList<std::optional<QDateTime>>>::Subscription>(
        m_controller->sectionDates().listen(again)));
    ui::onStyleChanged(this, [self] {
        if (!self)
            return;
        self->m_descriptionWidths->clear(); // measured in the former font or zoom
        self->applyItems();
    });
    rebuild();
}

TaskListPane::~TaskListPane() = default;

TaskRowMetrics TaskListPane::metrics() const
{
    TaskRowMetrics metrics;
    metrics.width = m_view->listArea()->viewport()->width() / px(1);
    metrics.formHeight = formHeight();
    metrics.now = QDateTime::currentDateTime();
    metrics.defaultDurationMinutes = taskDefaultDurationMinutes(m_providers);
    metrics.lines = taskRowLines();
    metrics.descriptionWidths = m_descriptionWidths;
    return metrics;
}

double TaskListPane::formHeight() const
{
    return m_form ? m_form->sizeHint().height() / px(1) : 0;
}

int TaskListPane::rowIndexOf(const QString &key) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].key == key)
            return i;
    }
    return -1;
}

QRect TaskListPane::rowRect(int index) const
{
    if (index < 0 || index >= m_rows.size())
        return {};
    const ui::KeyedListArea *area = m_view->listArea();
    const double top = px(area->displayTop(index)) - area->verticalScrollBar()->value();
    return QRectF(0, top, area->viewport()->width(), px(area->rowHeight(index))).toRect();
}

void TaskListPane::rebuild()
{
    TaskListInput input;
    input.visibleTasks = m_controller->visibleTasks();
    input.sectionDates = m_controller->sectionDates().value();
    input.label = m_controller->selectedLabel().value();
    input.completedOption = taskCompletedOption(m_providers);
    input.newTaskDate = m_newTaskDate;
    input.today = QDate::currentDate();
    m_rows = buildTaskListRows(input);
    if (!m_form) {
        for (TaskListRow &row : m_rows)
            row.formHere = false;
    }
    const bool anyTask = std::any_of(m_rows.cbegin(), m_rows.cend(),
                                     [](const TaskListRow &row) { return row.kind == TaskListRow::Kind::task; });
    // The rows first: setting the empty page builds the open task's details again, and they
    // must be built from the task as it now stands, not as the previous rows held it (a
    // rename saved from the details would otherwise show the old title, and the next save
    // from them would put it back).
    applyItems();
    m_view->setEmptyDetails(anyTask ? std::function<QWidget *()>([] {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->addStretch();
        column->addWidget(new ui::TextLabel(QStringLiteral("No task selected"), [] { return ui::bodyMediumTextStyle(); },
                                            ui::ThemeColor(&ui::secondaryTextColor), page),
                          0, Qt::AlignHCenter);
        column->addStretch();
        return page;
    })
                                    : std::function<QWidget *()>());
    const TaskLabelType type = input.label.type;
    if (type == TaskLabelType::all || type == TaskLabelType::color) {
        std::weak_ptr<TaskListController> controller = m_controller;
        m_view->setOnLoadMore([controller]() -> QCoro::Task<std::optional<bool>> {
            if (std::shared_ptr<TaskListController> alive = controller.lock()) {
                if (!alive->sectionDates().value().isEmpty() && alive->sectionDates().value().last())
                    co_await alive->loadMore();
            }
            co_return true;
        });
    } else {
        m_view->setOnLoadMore({});
    }
}

void TaskListPane::applyItems()
{
    const TaskRowMetrics rowMetrics = metrics();
    m_builtWidth = rowMetrics.width;
    const double visibleHeight = m_view->listArea()->viewport()->height() / px(1);
    QList<ui::ListSection> items;
    items.reserve(m_rows.size());
    QPointer<TaskListPane> self(this);
    for (int i = 0; i < m_rows.size(); ++i) {
        const TaskListRow &row = m_rows[i];
        ui::ListSection item;
        item.key = row.key;
        const QString key = row.key;
        item.onTap = [self, key] {
            if (self)
                self->tapRow(key);
        };
        switch (row.kind) {
        case TaskListRow::Kind::newTask:
            item.extent = row.formHere ? rowMetrics.formHeight + 8 : kNewTaskRowHeight;
            item.paintTile = [self, formHere = row.formHere](QPainter &painter, const QRectF &rect,
                                                               const ui::ListTileState &tile) {
                if (!self || formHere)
                    return;
                paintNewTaskButton(painter, rect, tile.hovered, tile.pressProgress);
            };
            break;
        case TaskListRow::Kind::placeholder:
            item.extent = std::max(40.0, taskPlaceholderHeight(visibleHeight));
            item.paintTile = [text = row.placeholderText](QPainter &painter, const QRectF &rect,
                                                         const ui::ListTileState &) {
                const ui::TextStyle style = ui::bodyMediumTextStyle();
                painter.setFont(style.font());
                painter.setPen(ui::secondaryTextColor());
                painter.drawText(rect, Qt::AlignCenter, text);
            };
            item.onTap = [] {};
            break;
        case TaskListRow::Kind::task:
        case TaskListRow::Kind::emptySection:
            item.extent = layoutTaskRow(row, rowMetrics).height;
            item.paintTile = [self, i](QPainter &painter, const QRectF &rect, const ui::ListTileState &tile) {
                if (!self || i >= self->m_rows.size())
                    return;
                TaskRowPaint paint;
                paint.selected = tile.isSelected;
                paint.pressProgress = tile.pressProgress;
                paint.dropHighlight = self->dropHighlightOf(i);
                if (tile.hovered && self->m_pointer)
                    paint.hovered = self->partAt(i, *self->m_pointer);
                paintTaskRow(painter, rect, self->m_rows[i], self->metrics(), paint);
            };
            if (row.task && m_slots.makeTaskDetail) {
                const TaskEntity task = *row.task;
                const bool reopen = m_reopenFlag;
                item.detailsBuilder = [self, task, key, reopen](bool) -> QWidget * {
                    if (!self)
                        return nullptr;
                    QWidget *details = self->m_slots.makeTaskDetail(
                        task,
                        [self] {
                            if (self && self->m_operations.closeTaskDetails)
                                self->m_operations.closeTaskDetails();
                        },
                        reopen, nullptr);
                    if (details) {
                        details->setObjectName(QStringLiteral("task_list_task_details_screen_") + key + QLatin1Char('_') +
                                               (reopen ? QStringLiteral("true") : QStringLiteral("false")));
                    }
                    return details;
                };
            }
            break;
        }
        items.append(item);
    }
    m_view->setItems(items);
    // The open details keep their own working copy while the task comes back as they
    // stored it; a task changed elsewhere opens afresh, or a later edit would store the old copy.
    if (const ui::ListSection *open = m_view->selectedSection(); open && m_slots.detailShowsTask) {
        const int index = rowIndexOf(open->key);
        if (index >= 0 && m_rows[index].task && !m_slots.detailShowsTask(m_view->currentDetailsPage(), *m_rows[index].task))
            m_view->reloadDetails();
    }
    m_view->listArea()->viewport()->update();
    placeForm();
    // The row under the pointer may have turned into the form, or the form into the row.
    followAddTaskTip(m_pointer);
}

void TaskListPane::placeForm()
{
    if (!m_form)
        return;
    int index = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].formHere) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        m_form->hide();
        return;
    }
    const QRect row = rowRect(index);
    const TaskListRow &formRow = m_rows[index];
    QRectF place;
    if (formRow.kind == TaskListRow::Kind::newTask) {
        const double width = std::min(row.width() / px(1), kNewTaskRowMaxWidth) - 2 * kNewTaskRowSide;
        place = QRectF(kNewTaskRowSide, 4, width, formHeight());
    } else {
        const TaskRowLayout layout = layoutTaskRow(formRow, metrics());
        place = layout.form.value_or(QRectF());
    }
    m_form->setGeometry(QRectF(row.left() + px(place.left()), row.top() + px(place.top()), px(place.width()),
                               px(place.height()))
                            .toRect());
    m_form->show();
    m_form->raise();
}

void TaskListPane::setNewTaskDate(std::optional<QDateTime> date)
{
    if (date && !m_form && m_slots.makeTaskForm) {
        const TaskLabel label = m_controller->selectedLabel().value();
        std::optional<QColor> colour;
        if (label.type == TaskLabelType::color && label.color)
            colour = QColor(*label.color);
        QPointer<TaskListPane> self(this);
        m_form = m_slots.makeTaskForm(
            date, colour,
            [self] {
                if (self && self->m_operations.openNewTaskForm)
                    self->m_operations.openNewTaskForm(std::nullopt);
            },
            m_view->listArea()->viewport());
        if (m_form) {
            m_form->setObjectName(m_form->objectName().isEmpty() ? QStringLiteral("taskForm") : m_form->objectName());
            m_form->installEventFilter(this);
        }
    } else if (!date && m_form) {
        QWidget *form = m_form;
        m_form = nullptr;
        form->hide();
        form->deleteLater();
    }
    m_newTaskDate = date;
    rebuild();
}

void TaskListPane::followAddTaskTip(std::optional<QPointF> pointer)
{
    if (!m_addTaskTip)
        return;
    const int row = pointer ? rowAtViewport(*pointer) : -1;
    const bool over = row >= 0 && m_rows[row].kind == TaskListRow::Kind::newTask && !m_rows[row].formHere;
    const ui::ComponentSettings::Tooltip &look = ui::currentComponents().tooltip;
    m_addTaskTip->padding = QMarginsF(look.paddingH, look.paddingV, look.paddingH, look.paddingV);
    m_addTaskTip->radius = look.radius;
    if (over != m_addTaskTip->controller()->isShow()) {
        if (over)
            m_addTaskTip->controller()->show();
        else
            m_addTaskTip->controller()->hide();
    }
}

int TaskListPane::rowAtViewport(QPointF position) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (rowRect(i).contains(position.toPoint()))
            return i;
    }
    return -1;
}

TaskRowPart TaskListPane::partAt(int rowIndex, QPointF viewportPosition) const
{
    if (rowIndex < 0 || rowIndex >= m_rows.size())
        return TaskRowPart::none;
    const TaskListRow &row = m_rows[rowIndex];
    if (row.kind == TaskListRow::Kind::newTask)
        return row.formHere ? TaskRowPart::form : TaskRowPart::addLine;
    if (row.kind == TaskListRow::Kind::placeholder)
        return TaskRowPart::none;
    const QPointF local = (viewportPosition - QPointF(rowRect(rowIndex).topLeft())) / px(1);
    return layoutTaskRow(row, metrics()).partAt(local);
}

void TaskListPane::tapRow(const QString &key)
{
    const int index = rowIndexOf(key);
    if (index < 0)
        return;
    pressRow(index, partAt(index, m_releaseAt));
}

void TaskListPane::pressRow(int rowIndex, TaskRowPart part)
{
    if (rowIndex < 0 || rowIndex >= m_rows.size())
        return;
    const TaskListRow row = m_rows[rowIndex];
    switch (row.kind) {
    case TaskListRow::Kind::newTask:
        if (!row.formHere && m_operations.openNewTaskForm)
            m_operations.openNewTaskForm(topMarkerDate());
        return;
    case TaskListRow::Kind::placeholder:
        return;
    case TaskListRow::Kind::task:
    case TaskListRow::Kind::emptySection:
        break;
    }
    switch (part) {
    case TaskRowPart::doneBox:
        if (row.task)
            toggleRow(*row.task);
        return;
    case TaskRowPart::addLine:
        if (m_operations.openNewTaskForm)
            m_operations.openNewTaskForm(row.sectionKey);
        return;
    case TaskRowPart::line:
        if (row.task)
            openRow(rowIndex);
        return;
    case TaskRowPart::heading:
    case TaskRowPart::form:
    case TaskRowPart::none:
        return;
    }
}

void TaskListPane::openRow(int rowIndex)
{
    const QString key = m_rows[rowIndex].key;
    const ui::ListSection *open = m_view->selectedSection();
    m_reopenFlag = open && open->key == key;
    applyItems();
    if (!m_slots.makeTaskDetail)
        return; // no details screen to show: the details side stays closed
    if (m_operations.openTaskItem)
        m_operations.openTaskItem(key);
}

void TaskListPane::toggleRow(const TaskEntity &task)
{
    QPointer<TaskListPane> self(this);
    named::throttle(QStringLiteral("toggleTaskStatus") + task.id.value_or(QString()),
                    std::chrono::milliseconds(kToggleThrottleMs), this, [self, task] {
                        if (!self)
                            return;
                        if (task.status == TaskStatus::none)
                            startTask(trackEvent(QStringLiteral("task_check_done")), "task check event");
                        ToggleTaskOptions options;
                        options.slotEnd = task.occurrenceEnd;
                        options.slotStart = task.occurrenceStart;
                        // A completion is one click from permanent: it offers Undo like the other actions.
                        options.showSnack = true;
                        startTask(self->m_actions->toggleTaskStatus(TabType::task, task, options), "task toggle");
                        recordTaskUserAction(self->m_providers);
                    });
}

void TaskListPane::detailWidthChanged(double width)
{
    m_pendingWidth = width;
    m_widthTimer->start();
}

void TaskListPane::scheduleHourlyRefresh()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_nextRefreshAt = nextFullHour(now);
    QPointer<TaskListPane> self(this);
    QTimer::singleShot(int(std::max<qint64>(0, now.msecsTo(*m_nextRefreshAt))), this, [self] {
        if (!self)
            return;
        self->refreshController();
        self->m_refreshTimer->start();
        self->m_nextRefreshAt = self->m_nextRefreshAt->addSecs(3600);
    });
}

void TaskListPane::refreshController()
{
    if (m_controller)
        startTask(m_controller->refresh(), "task list refresh");
}

std::optional<bool> TaskListPane::dropHighlightOf(int rowIndex) const
{
    if (rowIndex < 0 || rowIndex >= m_rows.size() || !m_rows[rowIndex].dropPlace())
        return std::nullopt;
    return taskDropHighlight(m_hoverDate, m_dragOrigin, m_rows[rowIndex]);
}

void TaskListPane::beginDrag(int rowIndex)
{
    if (rowIndex < 0 || rowIndex >= m_rows.size() || !m_rows[rowIndex].draggable())
        return;
    m_dragged = m_rows[rowIndex].task;
    m_dragOrigin = taskDragOriginDate(m_rows[rowIndex]);
}

void TaskListPane::dragOver(int rowIndex)
{
    if (!m_dragged || rowIndex < 0 || rowIndex >= m_rows.size() || !m_rows[rowIndex].dropPlace())
        return;
    const QDateTime hover = taskHoverDate(m_rows[rowIndex]);
    if (m_hoverDate == hover)
        return;
    m_hoverDate = hover;
    m_view->listArea()->viewport()->update();
}

void TaskListPane::dropOn(int rowIndex)
{
    if (!m_dragged || rowIndex < 0 || rowIndex >= m_rows.size())
        return;
    const TaskEntity dragged = *m_dragged;
    const QString owner = m_providers.read(taskSessionProvider)().userId;
    const std::optional<TaskMove> move = taskMoveForDrop(dragged, m_dragOrigin, m_rows[rowIndex], owner);
    endDrag();
    if (!move)
        return;
    startTask(m_actions->createTask(CalendarTaskEditSourceType::drag, TabType::task, move->moved, move->options),
              "task move");
}

void TaskListPane::endDrag()
{
    m_dragged.reset();
    m_dragOrigin.reset();
    m_hoverDate.reset();
    m_view->listArea()->viewport()->update();
}

void TaskListPane::startDrag(int rowIndex)
{
    beginDrag(rowIndex);
    if (!m_dragged)
        return;
    m_dragStarted = true;
    QWidget *viewport = m_view->listArea()->viewport();
    auto *drag = new QDrag(viewport);
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kRowMime), m_rows[rowIndex].key.toUtf8());
    drag->setMimeData(mime);
    drag->setPixmap(dragChip(*m_dragged, viewport->devicePixelRatioF()));
    drag->setHotSpot(QPoint(0, 0));
    QPointer<TaskListPane> self(this);
    drag->exec(Qt::MoveAction);
    if (!self)
        return;
    endDrag();
    // The drag swallowed the release: let the list end its press without a tap.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1000, -1000), QPointF(-1000, -1000), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    m_pressAt.reset();
}

bool TaskListPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form) {
        if (event->type() == QEvent::LayoutRequest)
            QTimer::singleShot(0, this, [this] { applyItems(); });
        return false;
    }
    if (watched != m_view->listArea()->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_pointer = mouse->position();
        followAddTaskTip(mouse->buttons() == Qt::NoButton ? m_pointer : std::nullopt);
        if (m_pressAt && (mouse->buttons() & Qt::LeftButton) && !m_dragStarted &&
            (mouse->position() - *m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            const int row = rowAtViewport(*m_pressAt);
            if (row >= 0 && m_rows[row].draggable()) {
                startDrag(row);
                return true;
            }
        }
        m_view->listArea()->viewport()->update();
        break;
    }
    case QEvent::Leave:
        m_pointer.reset();
        followAddTaskTip(std::nullopt);
        break;
    case QEvent::MouseButtonPress: {
        // A press opens the form: the hint goes until the pointer comes back.
        followAddTaskTip(std::nullopt);
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressAt = mouse->position();
            m_dragStarted = false;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_releaseAt = static_cast<QMouseEvent *>(event)->position();
        m_pressAt.reset();
        break;
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        if (drag->mimeData()->hasFormat(QString::fromLatin1(kRowMime)) && m_dragged) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!drag->mimeData()->hasFormat(QString::fromLatin1(kRowMime)))
            break;
        dragOver(rowAtViewport(drag->position()));
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!drop->mimeData()->hasFormat(QString::fromLatin1(kRowMime)))
            break;
        dropOn(rowAtViewport(drop->position()));
        drop->acceptProposedAction();
        return true;
    }
    case QEvent::Resize: {
        const double width = m_view->listArea()->viewport()->width() / px(1);
        if (width != m_builtWidth || !m_rows.isEmpty())
            QTimer::singleShot(0, this, [self = QPointer<TaskListPane>(this)] {
                if (self)
                    self->applyItems();
            });
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace quorin::task
