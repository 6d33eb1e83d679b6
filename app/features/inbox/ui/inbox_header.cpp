#include "app/features/inbox/ui/inbox_header.h"

#include "app/core/time/calendar_dates.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/date_picker_field.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/search_field.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace quorin::inbox_ui {

namespace {

constexpr char32_t kChevronGlyph = 59682;
constexpr char32_t kSearchGlyph = 59561;
constexpr char32_t kTodayGlyph = 59592;
constexpr char32_t kPreviousGlyph = 59580;
constexpr char32_t kNextGlyph = 59581;

QColor tintedFill()
{
    return ui::currentBrightness() == ui::Brightness::dark ? QColor(0x32, 0x32, 0x34) : ui::withAlpha(ui::themeOnSurfaceColor(), 0.1);
}

QColor unavailableIcon() { return ui::withAlpha(ui::themeOnSurfaceColor(), 0.1); }

} // namespace

QString headerDayLabel(const QDateTime &date, const QDateTime &now)
{
    if (date.date() == now.date())
        return QStringLiteral("Today");
    if (date.date() == now.addSecs(-24 * 3600).date())
        return QStringLiteral("Yest.");
    if (date.date() == now.addSecs(24 * 3600).date())
        return QStringLiteral("Tomorrow");
    QString text = formatWithSkeleton(date, QStringLiteral("MMMd"));
    text.replace(QChar(0x202F), QLatin1Char(' '));
    return text;
}

bool nextDayAvailable(const QDateTime &date, const QDateTime &now) { return date < now.date().startOfDay(); }

InboxHeader::InboxHeader(Callbacks callbacks, QWidget *parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("inboxHeader"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
}

void InboxHeader::present(const QDateTime &date, bool isSearching)
{
    if (m_built && date == m_date && isSearching == m_searching)
        return;
    const bool modeChanged = !m_built || isSearching != m_searching;
    m_date = date;
    m_searching = isSearching;
    m_built = true;
    if (modeChanged || !isSearching)
        build();
}

void InboxHeader::setSearchBusy(bool busy)
{
    if (m_search)
        m_search->setLoading(busy);
}

QLineEdit *InboxHeader::searchInput() const { return m_search ? m_search->input() : nullptr; }

void InboxHeader::build()
{
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    m_row->addWidget(m_content);
    auto *row = new QHBoxLayout(m_content);
    row->setSpacing(0);
    QPointer<InboxHeader> self(this);
    if (m_searching) {
        ui::styleMargins(m_content, row, QMarginsF(10, 10, 10, 10));
        ui::SearchField::Settings settings;
        settings.hint = QStringLiteral("Search...");
        settings.onSubmitted = [self](const QString &text) {
            if (self && self->m_callbacks.onSearchSubmitted)
                self->m_callbacks.onSearchSubmitted(text);
        };
        settings.onClear = [self] {
            if (self && self->m_callbacks.onSearchClosed)
                self->m_callbacks.onSearchClosed();
        };
        m_search = new ui::SearchField(settings, m_content);
        m_search->setObjectName(QStringLiteral("inboxSearchField"));
        row->addWidget(m_search);
        return;
    }
    ui::styleMargins(m_content, row, QMarginsF(10, 10, 16, 10));
    const QDateTime now = QDateTime::currentDateTime();
    m_dayText = headerDayLabel(m_date, now);
    m_weekdayText = formatDatePattern(m_date, QStringLiteral("E")).toUpper();

    // The date button: the day in bold, the weekday, the chevron; a click opens the picker.
    auto *label = new QWidget;
    auto *labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    auto *day = new ui::TextLabel(m_dayText, [] { return ui::boldTextStyle(ui::themeTitleLargeStyle()); },
                                  ui::ThemeColor(&ui::themeOnSurfaceColor), label);
    day->setObjectName(QStringLiteral("inboxHeaderDay"));
    auto *weekday = new ui::TextLabel(m_weekdayText, [] { return ui::labelSmallTextStyle(); },
                                      ui::ThemeColor(&ui::secondaryTextColor), label);
    labelRow->addWidget(day, 0, Qt::AlignBottom);
    labelRow->addSpacing(int(ui::px(6)));
    labelRow->addWidget(weekday, 0, Qt::AlignBottom);
    labelRow->addSpacing(int(ui::px(8)));
    labelRow->addWidget(new ui::IconView(kChevronGlyph, 16, ui::ThemeColor(&ui::themeOnSurfaceColor), label), 0, Qt::AlignVCenter);
    ui::QuorinButtonStyle dateStyle;
    dateStyle.borderRadius = 6;
    dateStyle.padding = QMarginsF(6, 3, 6, 3);
    dateStyle.backgroundColor = ui::ThemeColor(tintedFill());
    dateStyle.cursor = Qt::PointingHandCursor;
    m_dateButton = new ui::PopupAnchor(label, ui::PopupMenuLocation::bottom, dateStyle, ui::ContextMenuActionType::tap, m_content);
    m_dateButton->setObjectName(QStringLiteral("inboxHeaderDate"));
    m_dateButton->width = 296;
    m_dateButton->height = 300;
    m_dateButton->content = [self]() -> QWidget * {
        if (!self)
            return nullptr;
        return new ui::DatePickerField(self->m_date, std::nullopt, ui::DateTimePickerMode::date,
                                       [self](const QDateTime &picked) {
                                           if (self && self->m_callbacks.onDatePicked)
                                               self->m_callbacks.onDatePicked(picked);
                                       });
    };
    m_dateButton->build();
    row->addWidget(m_dateButton);
    row->addStretch();

    const auto iconButton = [this](char32_t glyph, const QString &tooltip, bool available, QMarginsF radii) {
        ui::QuorinButtonStyle style;
        style.backgroundColor = ui::ThemeColor(&ui::themeScrimColor);
        style.borderRadius = radii.left();
        style.minimumSize = QSizeF(24, 24);
        style.cursor = available ? Qt::PointingHandCursor : Qt::ArrowCursor;
        auto *button = new ui::QuorinButton(style,
                                            available ? ui::QuorinButtonAnimationType::scaleAndOpacity
                                                      : ui::QuorinButtonAnimationType::none,
                                            m_content);
        button->setChild(new ui::IconView(glyph, 16,
                                          available ? ui::ThemeColor(&ui::themeOnSurfaceColor) : ui::ThemeColor(unavailableIcon())));
        ui::QuorinButtonTooltip tip;
        tip.items.append(ui::QuorinButtonTooltipItem({}, tooltip));
        button->setOptions(tip);
        return button;
    };
    m_searchButton = iconButton(kSearchGlyph, QStringLiteral("Search inbox"), true, QMarginsF(4, 4, 4, 4));
    m_searchButton->setObjectName(QStringLiteral("inboxSearchButton"));
    {
        ui::QuorinButtonTooltip tip;
        tip.items.append(ui::QuorinButtonTooltipItem({ui::LogicalKey::control, ui::characterKey(QLatin1Char('f'))},
                                                     QStringLiteral("Search inbox")));
        tip.items.first().action = [self] {
            if (self && self->m_callbacks.onSearchTap)
                self->m_callbacks.onSearchTap();
            return true;
        };
        m_searchButton->setOptions(tip);
    }
    m_searchButton->onTap = [self] {
        if (self && self->m_callbacks.onSearchTap)
            self->m_callbacks.onSearchTap();
    };
    row->addWidget(m_searchButton);
    row->addSpacing(int(ui::px(8)));
    m_today = iconButton(kTodayGlyph, QStringLiteral("Today"), true, QMarginsF(4, 4, 0, 0));
    m_today->setObjectName(QStringLiteral("inboxTodayButton"));
    m_today->onTap = [self] {
        if (self && self->m_callbacks.onToday)
            self->m_callbacks.onToday();
    };
    m_previous = iconButton(kPreviousGlyph, QStringLiteral("Previous day"), true, QMarginsF(0, 0, 0, 0));
    m_previous->setObjectName(QStringLiteral("inboxPreviousDayButton"));
    m_previous->onTap = [self] {
        if (self && self->m_callbacks.onPreviousDay)
            self->m_callbacks.onPreviousDay();
    };
    m_next = iconButton(kNextGlyph, QStringLiteral("Next day"), nextDayAvailable(m_date, now), QMarginsF(4, 4, 4, 4));
    m_next->setObjectName(QStringLiteral("inboxNextDayButton"));
    // An unavailable Next day still reacts: the panel refuses a future day itself.
    m_next->onTap = [self] {
        if (self && self->m_callbacks.onNextDay)
            self->m_callbacks.onNextDay();
    };
    row->addWidget(m_today);
    row->addSpacing(1);
    row->addWidget(m_previous);
    row->addSpacing(1);
    row->addWidget(m_next);
}

} // namespace quorin::inbox_ui
