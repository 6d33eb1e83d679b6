/*
 * Shows the stored visibility choices as rows of check boxes and turns clicks into saved updates.
 * readShown takes a snapshot of the settings and the calendar list, rebuild draws it, and
 * rebuildIfChanged draws again when a listener fires and the snapshot differs. A click never
 * changes its own box: it runs one of the operations, which works out the new lists with the free
 * functions and hands them to storeChoices, and the rows follow once the stored values change.
 * Callbacks reach the panel through a QPointer, so one that runs after the panel is gone does
 * nothing.
 */
#include "app/features/calendar/view/calendar_visibility_panel.h"

#include "app/core/colors.h"
#include "app/core/start_task.h"
#include "app/core/task_colors.h"
#include "app/core/text_case.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/view/calendar_host_parts.h"
#include "app/features/calendar/view/calendar_task_hooks.h"
#include "app/features/calendar/view/calendar_view_prefs.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace quorin::calendar_view {

using namespace ui;

namespace {

constexpr char32_t kCheckGlyph = 59414;
constexpr char32_t kMenuGlyph = 59492;
// Account headers and check rows share this height.
constexpr double kRowHeight = 32;

// The rounded square of a check box, with its mark.
class CheckMark : public QWidget {
public:
    CheckMark(QColor color, bool checked) : m_color(color), m_checked(checked)
    {
        // Clicks must pass through the mark, because the button that holds it is what handles the
        // tap.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = px(4);
        if (m_checked) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_color);
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
            paintIcon(painter, QRectF(rect()), kCheckGlyph, 12, Qt::white);
        } else {
            painter.setPen(QPen(m_color, 1));
            painter.setBrush(Qt::NoBrush);
            // A pen of width 1 is centred on its path, so the half-pixel inset keeps the whole
            // outline inside the widget; without it the outer half would be cut off.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        }
    }

private:
    QColor m_color;
    bool m_checked;
};

// A task that is already finished, for the early exits of the operations. Those are plain
// functions, not coroutines: they read the settings and work out the update during the call, and
// just the saving in storeChoices can suspend.
QCoro::Task<> nothingToDo()
{
    co_return;
}

// Saves the change and then, for a change of the hidden calendars, has the device's
// calendar notification links follow. Holds the holder, not the panel: the popup may
// close while the save runs.
QCoro::Task<> storeChoices(std::shared_ptr<CalendarViewPrefs> prefs, CalendarLocalUpdate update, bool resyncLinks)
{
    // With nowhere to save, the task completes at once and the link sync is skipped too.
    if (!prefs || !prefs->update)
        co_return;
    auto storing = prefs->update(std::move(update));
    co_await storing;
    // The sync starts after the save has completed, so it follows the new hidden list and not the
    // old one. If the save throws, the sync does not run.
    if (resyncLinks && prefs->syncCalendarNotificationLinks) {
        auto syncing = prefs->syncCalendarNotificationLinks();
        co_await syncing;
    }
}

// Keeps the first copy of each text, so the order in which colours were hidden survives.
QStringList withoutDuplicates(QStringList texts)
{
    texts.removeDuplicates();
    return texts;
}

} // namespace

QList<CalendarEntity> calendarsInListOrder(QList<CalendarEntity> calendars)
{
    // False sorts before true, so each flag is negated to bring its holders to the front. A
    // primary calendar that is owned and modifiable gets (false, false, false), another owned and
    // modifiable one (true, false, false), and a read-only one of someone else (true, true, true).
    // An unset flag counts as not owned or not modifiable.
    const auto key = [](const CalendarEntity &calendar) {
        const bool primary = calendar.email && calendar.id == *calendar.email;
        return std::make_tuple(!primary, !calendar.owned.value_or(false), !calendar.modifiable.value_or(false));
    };
    std::stable_sort(calendars.begin(), calendars.end(), [&key](const CalendarEntity &a, const CalendarEntity &b) {
        const auto ka = key(a);
        const auto kb = key(b);
        if (ka != kb)
            return ka < kb;
        // The comparison is case-sensitive, so "Zoo" comes before "apple".
        if (const int byName = a.name.compare(b.name); byName != 0)
            return byName < 0;
        return a.id < b.id;
    });
    return calendars;
}

QStringList taskColorTexts(const QList<QVariant> &tasks, const CalendarTaskHooks &hooks)
{
    QStringList colors;
    // Without a way to ask for colours the list stays empty, and the tasks section then falls back
    // to its single row.
    if (!hooks.colorHex)
        return colors;
    for (const QVariant &task : tasks) {
        const QString color = hooks.colorHex(task);
        if (!color.isEmpty() && !colors.contains(color))
            colors.append(color);
    }
    return colors;
}

QString taskColorName(const QString &colorText)
{
    return toSentenceCase(colorSwatchName(hexToColor(colorText)));
}

TaskChoices tasksShownOrHidden(bool shown, const QStringList &listedColors)
{
    // Both values change together so that they agree with taskColorToggled: hiding everything
    // stores false along with every listed colour, and showing everything stores true with an
    // empty list, which also drops hidden colours that are no longer listed.
    return TaskChoices{shown, shown ? QStringList() : listedColors};
}

TaskChoices taskColorToggled(const QStringList &hidden, const QString &color, const QStringList &listedColors)
{
    QStringList next = hidden;
    if (next.contains(color))
        next.removeAll(color);
    else
        next.append(color);
    // Compared as sets, so neither order nor repeated entries matter. With A and B listed and A
    // hidden, a click on B gives [A, B], which equals the listed set, so showTasks becomes false.
    // A click on A then leaves [B], the sets differ, and showTasks is true again.
    const QSet<QString> hiddenSet(next.begin(), next.end());
    const QSet<QString> listedSet(listedColors.begin(), listedColors.end());
    return TaskChoices{hiddenSet != listedSet, withoutDuplicates(next)};
}

QStringList calendarKeyToggled(QStringList hidden, const QString &key)
{
    // Every copy goes: a key stored twice must not keep the calendar hidden.
    if (hidden.contains(key))
        hidden.removeAll(key);
    else
        hidden.append(key);
    return hidden;
}

QStringList accountCalendarsShown(QStringList hidden, const QList<CalendarEntity> &calendars, bool shown)
{
    // Keys of other accounts stay as they are, and repeating the same choice changes nothing.
    // Hiding an account with calendars a and b when [x, a] is stored gives [x, a, b]; showing it
    // again gives [x].
    for (const CalendarEntity &calendar : calendars) {
        const QString key = calendarKey(calendar);
        if (shown)
            hidden.removeAll(key);
        else if (!hidden.contains(key))
            hidden.append(key);
    }
    return hidden;
}

// ---- Check box -------------------------------------------------------------------

VisibilityCheckBox::VisibilityCheckBox(QString key, QColor color, bool checked, std::function<void()> onClick,
                                       QWidget *parent)
    : QWidget(parent), m_key(std::move(key)), m_color(color), m_checked(checked)
{
    setObjectName(QStringLiteral("calendarVisibilityCheckBox"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QuorinButtonStyle style;
    style.width = 16;
    style.height = 16;
    style.borderRadius = 4;
    style.cursor = Qt::PointingHandCursor;
    style.hitExtension = QMarginsF(4, 4, 4, 4);
    auto *button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, this);
    button->setChild(new CheckMark(color, checked));
    // The tap just runs the callback. The checked state is fixed for the life of the box, and a
    // stored change brings a new box instead.
    button->onTap = std::move(onClick);
    m_button = button;
    layout->addWidget(button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// ---- Panel -----------------------------------------------------------------------

CalendarVisibilityPanel::CalendarVisibilityPanel(state::ProviderContainer &container, bool isPane, QWidget *parent)
    : QWidget(parent), m_container(container), m_isPane(isPane)
{
    setObjectName(isPane ? QStringLiteral("paneCalendarVisibilityPanel") : QStringLiteral("calendarVisibilityPanel"));
    auto *column = new QVBoxLayout(this);
    styleMargins(this, column, QMarginsF(0, 8, 0, 8));
    column->setSpacing(0);

    if (!m_container.isDisposed()) {
        // Both listeners can fire after the panel is destroyed, so they hold a guarded pointer and
        // test it before use.
        QPointer<CalendarVisibilityPanel> self(this);
        const std::shared_ptr<CalendarViewPrefs> prefs = m_container.read(calendarViewPrefsProvider);
        if (prefs && prefs->listenLocal)
            m_subscriptions.push_back(keepListening(prefs->listenLocal([self] {
                if (self)
                    self->rebuildIfChanged();
            })));
        // Held as shared_ptr<void>, so the two kinds of subscription fit in one vector and are
        // released with the panel.
        m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(
            m_container.listen(calendarListControllerProvider, [self](const auto *, const auto &) {
                if (self)
                    self->rebuildIfChanged();
            })));
    }
    // Built now, and again with the theme's colours when they change.
    onStyleChanged(this, [this] { rebuild(); });
}

CalendarVisibilityPanel::~CalendarVisibilityPanel() = default;

CalendarVisibilityPanel::Shown CalendarVisibilityPanel::readShown() const
{
    Shown shown;
    // The defaults stand for a disposed container: nothing hidden, tasks shown and no calendars.
    if (m_container.isDisposed())
        return shown;
    if (const std::optional<CalendarLocalSettings> local = readLocalSettings(m_container)) {
        // The pane and the calendar tab keep separate hidden lists, so hiding a calendar in one
        // leaves the other alone. An unset list means nothing is hidden.
        shown.hiddenCalendars =
            (m_isPane ? local->inboxExcludedCalendarIds : local->excludedCalendarIds).value_or(QStringList());
        shown.showTasks = local->showTasksOnHomeTab.value_or(true);
        shown.hiddenColors = local->hiddenTaskColorsOnHomeTab.value_or(QStringList());
    }
    shown.calendars = m_container.notifier(calendarListControllerProvider)->calendars();
    return shown;
}

void CalendarVisibilityPanel::rebuildIfChanged()
{
    // The listeners also fire for changes this panel does not show; comparing whole snapshots
    // keeps the rows, and any menu open on them, in place then. Task colours are not part of the
    // snapshot and are read again when the rows are rebuilt.
    if (readShown() != m_shown)
        rebuild();
}

void CalendarVisibilityPanel::rebuild()
{
    // The snapshot is stored before any row is made, because the rows read m_shown and the next
    // comparison must be against what they display.
    m_shown = readShown();
    m_taskColors.clear();
    // The old rows go after the event that led here: a click on one of them may be it.
    if (m_rows) {
        // Deletion waits for the event loop, so the old rows are hidden at once; otherwise they
        // would stand beside the new ones until then.
        m_rows->hide();
        m_rows->deleteLater();
    }
    m_rows = new QWidget(this);
    m_rows->setObjectName(QStringLiteral("calendarVisibilityRows"));
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    if (m_isPane)
        addTasksSection();
    // Every account in the map gets a header, even one whose calendar list is empty.
    for (auto account = m_shown.calendars.cbegin(); account != m_shown.calendars.cend(); ++account)
        addAccount(account.key(), account.value());
    // The cast relies on the constructor having installed a QVBoxLayout on the panel.
    static_cast<QVBoxLayout *>(layout())->addWidget(m_rows);
    updateGeometry();
}

void CalendarVisibilityPanel::addTasksSection()
{
    if (!m_container.isDisposed()) {
        const std::shared_ptr<CalendarTaskHooks> hooks = m_container.read(calendarTaskHooksProvider);
        if (hooks && hooks->tasks)
            m_taskColors = taskColorTexts(hooks->tasks(), *hooks);
    }
    QPointer<CalendarVisibilityPanel> self(this);
    // Choosing among colours needs at least two of them. Tasks coloured red, blue and red give two
    // colours, hence a header and two rows; tasks that are all red, or have no colour, give the
    // single "Show tasks" row with an empty key.
    if (m_taskColors.size() < 2) {
        // Captured by value, so a click stores the opposite of what the row displayed.
        const bool shown = m_shown.showTasks;
        addCheckRow(QString(), currentPrimaryColor(), shown, QStringLiteral("Show tasks"), [self, shown] {
            if (self)
                startTask(self->setShowTasks(!shown), "showing or hiding the pane's tasks");
        });
        return;
    }
    m_rows->layout()->addWidget(headerRow(QStringLiteral("Show tasks"), [self](bool shown) {
        if (self)
            startTask(self->setShowTasks(shown), "showing or hiding the pane's tasks");
    }));
    for (const QString &color : std::as_const(m_taskColors)) {
        addCheckRow(color, hexToColor(color), !m_shown.hiddenColors.contains(color), taskColorName(color), [self, color] {
            if (self)
                startTask(self->toggleTaskColor(color), "showing or hiding a task colour");
        });
    }
}

void CalendarVisibilityPanel::addAccount(const QString &account, const QList<CalendarEntity> &calendars)
{
    QPointer<CalendarVisibilityPanel> self(this);
    m_rows->layout()->addWidget(headerRow(account, [self, account](bool shown) {
        if (self)
            startTask(self->setAccountCalendarsShown(account, shown), "showing or hiding an account's calendars");
    }));
    for (const CalendarEntity &calendar : calendarsInListOrder(calendars)) {
        // A calendar without a colour of its own takes the theme's primary colour, which is one
        // reason the rows are built again when the style changes.
        const QColor color = calendar.backgroundColor.isEmpty() ? currentPrimaryColor() : hexToColor(calendar.backgroundColor);
        const QString key = calendarKey(calendar);
        // The calendar is copied into the callback, since the sorted list it comes from is a
        // temporary that ends with this loop.
        addCheckRow(key, color, !m_shown.hiddenCalendars.contains(key), calendar.name, [self, calendar] {
            if (self)
                startTask(self->toggleCalendar(calendar), "showing or hiding a calendar");
        });
    }
}

QWidget *CalendarVisibilityPanel::headerRow(const QString &text, std::function<void(bool)> onChoice)
{
    // Made without a parent: the caller adds the row to the layout of m_rows, which then owns it
    // and takes it along on the next rebuild.
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("calendarVisibilityHeader"));
    auto *line = new QHBoxLayout(row);
    styleMargins(row, line, QMarginsF(12, 0, 8, 0));
    line->setSpacing(0);
    auto *label = new TextLabel(text, [] { return boldTextStyle(labelLargeTextStyle()); }, ThemeColor(&themeOutlineVariantColor));
    // The label ignores its preferred width and takes the space left over, so a long account name
    // cannot widen the panel.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(label, 1);

    QuorinButtonStyle style;
    style.width = 20;
    style.height = 20;
    style.borderRadius = 4;
    style.cursor = Qt::PointingHandCursor;
    auto *menu = new PopupAnchor(new IconView(kMenuGlyph, 16, ThemeColor(&secondaryTextColor)), PopupMenuLocation::bottom,
                                 style, ContextMenuActionType::tap, row);
    menu->setObjectName(QStringLiteral("calendarVisibilityMenu"));
    menu->width = 140;
    // A factory that makes a new list on each call. It holds its own copy of onChoice, so the menu
    // can be opened more than once.
    menu->content = [onChoice]() -> QWidget * {
        auto *list = new OptionList({QVariant(true), QVariant(false)}, [onChoice](const QVariant &value) {
            if (onChoice)
                onChoice(value.toBool());
        });
        list->labelOf = [](const QVariant &value) {
            return value.toBool() ? QStringLiteral("Select all") : QStringLiteral("Deselect all");
        };
        list->rowHeight = 36;
        // The labels and the row height are in place before build() is called, as the menu's width
        // and content are before its own build() below.
        list->build();
        return list;
    };
    menu->build();
    line->addWidget(menu, 0, Qt::AlignVCenter);
    styleFixedHeight(row, kRowHeight);
    return row;
}

void CalendarVisibilityPanel::addCheckRow(const QString &key, QColor color, bool checked, const QString &text,
                                          std::function<void()> onClick)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("calendarVisibilityRow"));
    auto *line = new QHBoxLayout(row);
    styleMargins(row, line, QMarginsF(12, 0, 12, 0));
    styleSpacing(row, line, 8);
    // The box gets the same key that the visibility test used, so a row can be matched to its
    // stored entry.
    line->addWidget(new VisibilityCheckBox(key, color, checked, std::move(onClick), row), 0, Qt::AlignVCenter);
    auto *label = new TextLabel(text, [] { return bodyMediumTextStyle(); }, ThemeColor(&themeOutlineVariantColor));
    label->setObjectName(QStringLiteral("calendarVisibilityName"));
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(label, 1);
    styleFixedHeight(row, kRowHeight);
    m_rows->layout()->addWidget(row);
}

QList<VisibilityCheckBox *> CalendarVisibilityPanel::checkBoxes() const
{
    // The search is limited to the current rows. Replaced rows waiting for deletion are still
    // children of the panel, and searching from there would return their boxes as well.
    return m_rows ? m_rows->findChildren<VisibilityCheckBox *>() : QList<VisibilityCheckBox *>();
}

// ---- Operations ------------------------------------------------------------------

QCoro::Task<> CalendarVisibilityPanel::toggleCalendar(const CalendarEntity &calendar)
{
    if (m_container.isDisposed())
        return nothingToDo();
    // Reads the settings afresh instead of using m_shown, so the toggle starts from what is stored
    // at this moment. Without loaded settings it stops, because toggling an empty list would
    // overwrite the stored one.
    const std::optional<CalendarLocalSettings> local = readLocalSettings(m_container);
    if (!local)
        return nothingToDo();
    CalendarLocalUpdate update;
    // The reference picks the one field of the update that belongs to this mode; the other list is
    // left unset.
    std::optional<QStringList> &list = m_isPane ? update.inboxExcludedCalendarIds : update.excludedCalendarIds;
    list = calendarKeyToggled((m_isPane ? local->inboxExcludedCalendarIds : local->excludedCalendarIds).value_or(QStringList()),
                              calendarKey(calendar));
    return storeChoices(m_container.read(calendarViewPrefsProvider), std::move(update), true);
}

QCoro::Task<> CalendarVisibilityPanel::setAccountCalendarsShown(const QString &account, bool shown)
{
    if (m_container.isDisposed())
        return nothingToDo();
    const std::optional<CalendarLocalSettings> local = readLocalSettings(m_container);
    if (!local)
        return nothingToDo();
    // Sorted so that newly hidden keys are appended in the order the rows show. An account no
    // longer in the map gives an empty list, and the hidden list is then stored unchanged.
    const QList<CalendarEntity> calendars =
        calendarsInListOrder(m_container.notifier(calendarListControllerProvider)->calendars().value(account));
    CalendarLocalUpdate update;
    std::optional<QStringList> &list = m_isPane ? update.inboxExcludedCalendarIds : update.excludedCalendarIds;
    list = accountCalendarsShown((m_isPane ? local->inboxExcludedCalendarIds : local->excludedCalendarIds).value_or(QStringList()),
                                 calendars, shown);
    return storeChoices(m_container.read(calendarViewPrefsProvider), std::move(update), true);
}

QCoro::Task<> CalendarVisibilityPanel::setShowTasks(bool shown)
{
    if (m_container.isDisposed())
        return nothingToDo();
    // The colours come from the tasks as they are now, not from m_taskColors, so hiding everything
    // also covers colours that appeared after the rows were built. The stored settings need not be
    // read, since both values are replaced outright.
    QStringList colors;
    const std::shared_ptr<CalendarTaskHooks> hooks = m_container.read(calendarTaskHooksProvider);
    if (hooks && hooks->tasks)
        colors = taskColorTexts(hooks->tasks(), *hooks);
    const TaskChoices choices = tasksShownOrHidden(shown, colors);
    CalendarLocalUpdate update;
    update.showTasksOnHomeTab = choices.showTasks;
    update.hiddenTaskColorsOnHomeTab = choices.hiddenColors;
    return storeChoices(m_container.read(calendarViewPrefsProvider), std::move(update), false);
}

QCoro::Task<> CalendarVisibilityPanel::toggleTaskColor(const QString &color)
{
    if (m_container.isDisposed())
        return nothingToDo();
    // Works from the values the rows were built from, so the click acts on what was on screen. The
    // final false below skips the link sync, as no calendar changes here.
    const TaskChoices choices = taskColorToggled(m_shown.hiddenColors, color, m_taskColors);
    CalendarLocalUpdate update;
    update.showTasksOnHomeTab = choices.showTasks;
    update.hiddenTaskColorsOnHomeTab = choices.hiddenColors;
    return storeChoices(m_container.read(calendarViewPrefsProvider), std::move(update), false);
}

} // namespace quorin::calendar_view
