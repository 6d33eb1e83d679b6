/*
 * Builds two bars for moving a calendar through time: one with today, period and view controls,
 * the other with month steps. Both are laid out in their constructors from shared helpers for
 * glyph buttons and a month title that opens a date picker. They hold no calendar position of
 * their own to advance: taps and picks go out through the callbacks they were given. What depends
 * on the stored view is set in refreshView(), which the toolbar runs at the end of its constructor
 * and which can run again. The date is fixed at construction, so showing another month takes a new
 * bar.
 */
#include "app/features/calendar/view/calendar_toolbar.h"

#include "app/core/guarded_call.h"
#include "app/features/calendar/view/calendar_navigation.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/date_picker_field.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/signed_out_note.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

namespace quorin::calendar_view {

using namespace ui;

namespace {

constexpr char32_t kTodayGlyph = 59592;
constexpr char32_t kPreviousGlyph = 59580;
constexpr char32_t kNextGlyph = 59581;
constexpr char32_t kCalendarsGlyph = 59494;
constexpr char32_t kDropDownGlyph = 59682;

// The theme's app bar height, or 56 when the theme gives zero or less. The value is unscaled, so
// callers pass it through px().
double toolbarHeight()
{
    const double height = currentComponents().appBar.toolbarHeight;
    return height > 0 ? height : 56;
}

// A glyph of the icon font at a size, in the main text colour.
class Glyph : public QWidget {
public:
    Glyph(char32_t code, double size, QWidget *parent = nullptr) : QWidget(parent), m_code(code), m_size(size)
    {
        // Clicks pass through to the button that holds the glyph; otherwise this child would be
        // the target of the mouse events.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    void setCode(char32_t code)
    {
        m_code = code;
        update();
    }
    char32_t code() const { return m_code; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintIcon(painter, rect(), m_code, m_size, themeOutlineVariantColor());
    }

private:
    char32_t m_code;
    double m_size;
};

// `square`: the edges that meet a neighbour of the button's segmented group.
QuorinButton *glyphButton(char32_t code, double side, double glyph, double radius, QWidget *parent,
                          Qt::Edges square = {})
{
    QuorinButtonStyle style;
    style.width = side;
    style.height = side;
    style.borderRadius = radius;
    style.squareEdges = square;
    style.backgroundColor = ThemeColor(&surfaceVariantColor);
    style.cursor = Qt::PointingHandCursor;
    auto *button = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, parent);
    button->setChild(new Glyph(code, glyph));
    return button;
}

// Without an action the item's function stays empty, as in the rows for Today and for the
// Ctrl+arrow keys.
QuorinButtonTooltipItem tooltipItem(KeyList keys, const QString &label, std::function<bool()> action = {})
{
    QuorinButtonTooltipItem item(std::move(keys), label);
    item.action = std::move(action);
    return item;
}

QuorinButtonTooltip tooltipOf(QList<QuorinButtonTooltipItem> items, TabType tab)
{
    QuorinButtonTooltip tooltip;
    tooltip.items = std::move(items);
    tooltip.tab = int(tab);
    return tooltip;
}

// "MMM" in the main text colour, a blank, "y" in the tertiary colour, then the glyph.
class MonthTitle : public QWidget {
public:
    // The month name is in English whatever the system's locale. Both parts are turned into text
    // once, here, so the title does not follow a later change of date.
    explicit MonthTitle(const QDateTime &date, QWidget *parent = nullptr)
        : QWidget(parent), m_month(QLocale(QLocale::English).toString(date.date(), QStringLiteral("MMM"))),
          m_year(QString::number(date.date().year()))
    {
        setObjectName(QStringLiteral("calendarMonthTitle"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A new style can change the font and with it the width, so the layout has to ask for
        // sizeHint() again besides the repaint.
        onStyleChanged(this, [this] { updateGeometry(); update(); });
    }
    QString text() const { return m_month + QLatin1Char(' ') + m_year; }
    QSize sizeHint() const override
    {
        // The width is the text, a gap of 8 and a glyph box of 20, the same parts paintEvent()
        // lays out. A change there needs the same change here. Rounding up keeps a fraction of a
        // pixel from cutting the glyph off.
        const QFontMetricsF metrics(font());
        return QSize(qCeil(metrics.horizontalAdvance(text()) + px(8 + 20)), qCeil(metrics.height()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font());
        const QFontMetricsF metrics(font());
        // The blank is measured with the month, so the year starts after it and the two drawn
        // parts take up the same text as text().
        const QString month = m_month + QLatin1Char(' ');
        painter.setPen(themeOutlineVariantColor());
        painter.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, month);
        const double x = metrics.horizontalAdvance(month);
        painter.setPen(tertiaryColor());
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_year);
        const double glyphX = x + metrics.horizontalAdvance(m_year) + px(8);
        paintIcon(painter, QRectF(glyphX, 0, px(20), height()), kDropDownGlyph, 20, themeOutlineVariantColor());
    }

private:
    // Hides QWidget::font(), so measuring and painting share one font. It is read from the theme
    // at each call and needs no refresh after a style change.
    QFont font() const { return boldTextStyle(themeTitleLargeStyle()).font(); }

    QString m_month;
    QString m_year;
};

} // namespace

QWidget *monthTitleAnchor(const QDateTime &date, std::function<void(const QDateTime &)> onPicked, QWidget *parent)
{
    QuorinButtonStyle style;
    style.borderRadius = 6;
    style.padding = QMarginsF(4, 2, 4, 2);
    auto *anchor = new PopupAnchor(new MonthTitle(date), PopupMenuLocation::bottom, style, ContextMenuActionType::tap,
                                   parent);
    anchor->setObjectName(QStringLiteral("calendarMonthPicker"));
    anchor->width = 296;
    anchor->height = 300;
    // The lambda holds copies of the date and the callback because it runs after this function has
    // returned. Each call makes a new picker that starts at the bar's date.
    anchor->content = [date, onPicked] {
        return new DatePickerField(date, std::nullopt, DateTimePickerMode::date, onPicked);
    };
    anchor->build();
    return anchor;
}

// Walks the enum by number, so its values must run from 0 without gaps. The pane leaves out the
// last one, which means that reordering the enum changes what the pane offers.
QList<CalendarType> CalendarToolbar::menuTypes(bool pane)
{
    QList<CalendarType> types;
    for (int i = 0; i < kCalendarTypeCount - (pane ? 1 : 0); ++i)
        types.append(static_cast<CalendarType>(i));
    return types;
}

// The argument is moved into m_inputs first, so the body reads m_inputs only; `inputs` is no
// longer usable there.
CalendarToolbar::CalendarToolbar(CalendarToolbarInputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(m_inputs.pane ? QStringLiteral("paneToolbar") : QStringLiteral("calendarToolbar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The pane has a title at any width, the calendar tab only when it is not wide. In a wide tab
    // m_title stays null, and monthTitle() returns null.
    const bool showTitle = m_inputs.pane || !m_inputs.isWide;
    if (showTitle) {
        if (m_inputs.pane)
            row->addSpacing(10);
        else
            row->addSpacing(12);
        m_title = monthTitleAnchor(m_inputs.date, m_inputs.onDateChanged, this);
        row->addWidget(m_title);
        if (m_inputs.pane)
            row->addSpacing(8);
    }
    // While signed out: the changes made on the calendar last until the program quits. The
    // stretch stays apart from it: the note is hidden while someone is signed in.
    row->addWidget(new SignedOutNote(this));
    // Takes up the free width, which pushes the buttons that follow to the right end.
    row->addStretch(1);

    // Today, Previous and Next read as one segmented control: rounded only outside.
    m_today = glyphButton(kTodayGlyph, 24, 16, 4, this, Qt::RightEdge);
    m_today->setObjectName(QStringLiteral("calendarTodayButton"));
    // The callback is looked up at the tap, and a missing one makes the tap do nothing. Previous
    // and Next work the same way.
    m_today->onTap = [this] {
        if (m_inputs.onToday)
            m_inputs.onToday();
    };
    // The middle button of the group meets a neighbour on both sides, so both of its edges are
    // square.
    m_previous = glyphButton(kPreviousGlyph, 24, 16, 4, this, Qt::LeftEdge | Qt::RightEdge);
    m_previous->setObjectName(QStringLiteral("calendarPreviousButton"));
    m_previous->onTap = [this] {
        if (m_inputs.onPrevious)
            m_inputs.onPrevious();
    };
    m_next = glyphButton(kNextGlyph, 24, 16, 4, this, Qt::LeftEdge);
    m_next->setObjectName(QStringLiteral("calendarNextButton"));
    m_next->onTap = [this] {
        if (m_inputs.onNext)
            m_inputs.onNext();
    };
    // The buttons keep their own size in the middle of the bar's height.
    row->addWidget(m_today, 0, Qt::AlignVCenter);
    row->addSpacing(1);
    row->addWidget(m_previous, 0, Qt::AlignVCenter);
    row->addSpacing(1);
    row->addWidget(m_next, 0, Qt::AlignVCenter);

    // Show / Hide calendars.
    row->addSpacing(8);
    // Only a narrow calendar tab gets the larger button, 32 with a glyph of 20 instead of 24 with
    // 16. The pane keeps the small one even when isNarrow is set.
    const bool big = !m_inputs.pane && m_inputs.isNarrow;
    QuorinButtonStyle visibilityStyle;
    visibilityStyle.width = big ? 32 : 24;
    visibilityStyle.height = big ? 32 : 24;
    visibilityStyle.borderRadius = big ? 6 : 4;
    visibilityStyle.backgroundColor = ThemeColor(&surfaceVariantColor);
    auto *visibility = new PopupAnchor(new Glyph(kCalendarsGlyph, big ? 20 : 16), PopupMenuLocation::bottom,
                                       visibilityStyle, ContextMenuActionType::tap, this);
    visibility->setObjectName(QStringLiteral("calendarVisibilityButton"));
    visibility->width = 240;
    visibility->height = 360;
    // With no panel to show, the button stays in the bar but is disabled, and its content is left
    // unset.
    visibility->enabled = bool(m_inputs.visibilityPanel);
    if (m_inputs.visibilityPanel)
        visibility->content = m_inputs.visibilityPanel;
    QuorinButtonTooltip visibilityTip;
    visibilityTip.title = QStringLiteral("Show / Hide calendars");
    visibilityTip.tab = int(m_inputs.tab);
    visibility->options = visibilityTip;
    visibility->build();
    row->addWidget(visibility, 0, Qt::AlignVCenter);
    if (m_inputs.pane)
        row->addSpacing(8);

    // The view menu.
    row->addSpacing(8);
    QuorinButtonStyle menuStyle;
    menuStyle.width = 24;
    menuStyle.height = 24;
    menuStyle.borderRadius = 4;
    menuStyle.backgroundColor = ThemeColor(&surfaceVariantColor);
    // Unlike the visibility popup, this one is not built here: refreshView() sets its rows and
    // then calls build().
    m_viewMenu = new PopupAnchor(new Glyph(calendarTypeGlyph(CalendarType::week), 16), PopupMenuLocation::bottom,
                                 menuStyle, ContextMenuActionType::tap, this);
    m_viewMenu->setObjectName(QStringLiteral("calendarViewMenu"));
    m_viewMenu->width = 96;
    m_viewMenu->offset = QPointF(0, 6);
    row->addWidget(m_viewMenu, 0, Qt::AlignVCenter);
    row->addSpacing(16);
    // In a narrow bar the title and the note give way; the buttons keep their size.
    for (QWidget *button : std::initializer_list<QWidget *>{m_today, m_previous, m_next, visibility, m_viewMenu})
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    setFixedHeight(qRound(px(toolbarHeight())));
    // The bar gives way to the screen's width; the calendar decides the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Both the theme's bar height and the px() scale can change with the style, so the fixed
    // height is worked out again.
    onStyleChanged(this, [this] { setFixedHeight(qRound(px(toolbarHeight()))); });
    // Must come after all buttons are made, since refreshView() uses m_today, m_previous, m_next
    // and m_viewMenu without null checks.
    refreshView();
}

// Replaces the tooltips and menu rows as a whole instead of adding to them, so it can be called
// repeatedly. Without a storedType callback the view counts as week.
void CalendarToolbar::refreshView()
{
    const CalendarType type = m_inputs.storedType ? m_inputs.storedType() : CalendarType::week;
    const bool pane = m_inputs.pane;

    // The action returns the callback's own result, or false when there is no callback, so a day
    // step that did not happen is not reported as done.
    QList<QuorinButtonTooltipItem> previous{tooltipItem({LogicalKey::arrowLeft}, QStringLiteral("Previous day"),
                                                        [this] { return m_inputs.onPreviousDay && m_inputs.onPreviousDay(); })};
    QList<QuorinButtonTooltipItem> next{tooltipItem({LogicalKey::arrowRight}, QStringLiteral("Next day"),
                                                    [this] { return m_inputs.onNextDay && m_inputs.onNextDay(); })};
    // Some views may have no label for a period step; the tooltip then lists the day step alone,
    // without a Ctrl+arrow row.
    if (const std::optional<QString> label = periodShortcutLabel(type, false))
        previous.append(tooltipItem({LogicalKey::control, LogicalKey::arrowLeft}, *label));
    if (const std::optional<QString> label = periodShortcutLabel(type, true))
        next.append(tooltipItem({LogicalKey::control, LogicalKey::arrowRight}, *label));
    m_today->setOptions(tooltipOf({tooltipItem({LogicalKey::control, characterKey(u't')}, QStringLiteral("Today"))},
                                  m_inputs.tab));
    m_previous->setOptions(tooltipOf(previous, m_inputs.tab));
    m_next->setOptions(tooltipOf(next, m_inputs.tab));

    QList<QuorinButtonTooltipItem> views;
    for (CalendarType item : menuTypes(pane)) {
        const int index = calendarTypeIndex(item);
        KeyList keys;
        QList<KeyList> alternatives;
        // Month is reached by its letter and gets no digit.
        if (item == CalendarType::month) {
            keys = {characterKey(u'm')};
        } else {
            // The digit is one above the type's index: index 0 gives the key 1, index 2 the key 3.
            // This holds for single digits only, so an index above 8 would not give a digit.
            keys = {characterKey(QChar(u'1' + index))};
            // Week answers to W as well as to its digit.
            if (item == CalendarType::week)
                alternatives.append({characterKey(u'w')});
        }
        QuorinButtonTooltipItem row(keys, viewTypeLabel(item));
        row.alternatives = alternatives;
        row.menuLabel = viewTypeLabel(item);
        // The type is captured by value, so each row keeps its own after the loop ends. The action
        // returns true even when no onViewChanged is set.
        row.action = [this, item] {
            if (m_inputs.onViewChanged)
                m_inputs.onViewChanged(item);
            return true;
        };
        views.append(row);
    }
    QuorinButtonTooltip menu = tooltipOf(views, m_inputs.tab);
    menu.title = QStringLiteral("View range");
    // This text is written out by hand and not derived from the rows, so a change to menuTypes()
    // or to the keys above has to be repeated here.
    menu.shortcutText = pane ? QStringLiteral("1~7, W") : QStringLiteral("1~7, W, M");
    m_viewMenu->options = menu;
    if (auto *glyph = m_viewMenu->findChild<Glyph *>())
        glyph->setCode(calendarTypeGlyph(type));
    m_viewMenu->build();
}

void CalendarToolbar::paintEvent(QPaintEvent *)
{
    runGuarded("CalendarToolbar::paintEvent", [&] {
        QPainter painter(this);
        // A line one pixel high along the bottom edge: in a bar 56 pixels high it fills the row at
        // 55.
        painter.fillRect(QRectF(0, height() - 1, width(), 1), themeOutlineColor());
    });
}

// The buttons capture the date by value, so the header never advances itself: two taps on Next
// report the same month twice unless the owner puts a new header in place after the first.
MiniMonthHeader::MiniMonthHeader(const QDateTime &date, std::function<void(const QDateTime &)> onDateSelected,
                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("miniMonthHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(qRound(px(12)), 0, qRound(px(12)), 0);
    row->setSpacing(0);
    // No square edges are passed here: the two buttons stand apart at the ends, so each is rounded
    // on all corners.
    m_previous = glyphButton(kPreviousGlyph, 24, 16, 4, this);
    m_previous->setObjectName(QStringLiteral("miniMonthPrevious"));
    QuorinButtonTooltip previousTip;
    previousTip.title = QStringLiteral("Previous month");
    m_previous->setOptions(previousTip);
    m_previous->onTap = [date, onDateSelected] {
        // addMonths() keeps the day where it can and otherwise takes the month's last day: 31
        // March goes back to 28 February, or to the 29th in a leap year.
        if (onDateSelected)
            onDateSelected(date.addMonths(-1));
    };
    m_next = glyphButton(kNextGlyph, 24, 16, 4, this);
    m_next->setObjectName(QStringLiteral("miniMonthNext"));
    QuorinButtonTooltip nextTip;
    nextTip.title = QStringLiteral("Next month");
    m_next->setOptions(nextTip);
    m_next->onTap = [date, onDateSelected] {
        if (onDateSelected)
            onDateSelected(date.addMonths(1));
    };
    row->addWidget(m_previous, 0, Qt::AlignVCenter);
    // Equal stretches on both sides, between buttons of equal width, keep the title in the middle
    // of the header.
    row->addStretch(1);
    row->addWidget(monthTitleAnchor(date, onDateSelected, this));
    row->addStretch(1);
    row->addWidget(m_next, 0, Qt::AlignVCenter);
    setFixedHeight(qRound(px(toolbarHeight())));
    onStyleChanged(this, [this] { setFixedHeight(qRound(px(toolbarHeight()))); });
}

} // namespace quorin::calendar_view
