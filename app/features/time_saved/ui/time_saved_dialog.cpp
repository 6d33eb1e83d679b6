#include "app/features/time_saved/ui/time_saved_dialog.h"

#include "app/core/analytics/analytics.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/formatting.h"
#include "app/core/named_timers.h"
#include "app/core/start_task.h"
#include "app/features/time_saved/logic/time_saved_controllers.h"
#include "app/features/time_saved/logic/time_saved_session.h"
#include "app/features/time_saved/logic/time_saved_statistics.h"
#include "app/features/time_saved/logic/time_saved_texts.h"
#include "app/features/time_saved/ui/savings_picture.h"
#include "app/features/time_saved/ui/savings_trend_chart.h"
#include "app/features/time_saved/ui/time_saved_share_card.h"
#include "app/features/time_saved/ui/time_saved_glyphs.h"
#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/key_router.h"
#include "app/ui/load_status_line.h"
#include "app/ui/panel_header.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace quorin {

namespace {

constexpr double kWageMin = 10;
constexpr double kWageMax = 9999;
constexpr int kSliderMax = 250;

QString wageText(double wage)
{
    return QStringLiteral("$") + QString::number(std::llround(wage));
}

ui::TextSpan boldSpan(const QString &text, std::optional<QColor> color = std::nullopt)
{
    ui::TextSpan span = ui::TextSpan::plain(text);
    span.weight = QFont::Bold;
    span.color = color;
    return span;
}

ui::TextLabel *paragraph(const QString &text, bool bold)
{
    ui::TextSpan span = ui::TextSpan::plain(text);
    if (bold)
        span.weight = QFont::Bold;
    return new ui::TextLabel(span, [bold] { return bold ? ui::boldTextStyle(ui::bodyLargeTextStyle()) : ui::bodyMediumTextStyle(); },
                             ui::ThemeColor(&ui::themeOnSurfaceColor), Qt::AlignLeft);
}

QWidget *infoIcon(const QString &tooltip)
{
    auto *icon = new ui::IconView(time_saved_glyphs::kInfo, 14, ui::ThemeColor(&ui::secondaryTextColor));
    icon->setToolTip(tooltip);
    return icon;
}

QWidget *actionTile(const UserActionEntity &action, bool withCalendarInfo)
{
    auto *tile = new QWidget;
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QString logo = userActionLogo(action);
    if (logo.isEmpty())
        row->addWidget(new ui::IconView(time_saved_glyphs::kNoLogo, 20, ui::ThemeColor(&ui::secondaryTextColor)));
    else
        row->addWidget(new AssetPicture(logo, QSizeF(20, 20)));
    auto *label = new ui::TextLabel(ui::TextSpan::plain(transitionTileLabel(action)), [] { return ui::bodyMediumTextStyle(); },
                                    ui::ThemeColor(&ui::themeOnSurfaceColor), Qt::AlignLeft);
    label->setMaxLines(2);
    row->addWidget(label, 1);
    if (withCalendarInfo && action.type == UserActionType::calendar)
        row->addWidget(infoIcon(QStringLiteral("Calendars are not separated by account because they can be used without "
                                               "switching apps through subscription or sharing features.")));
    return tile;
}

} // namespace

// What the dialog follows: the period, the period's buckets and loading flags, the
// all-time counts and hours, the session.
struct TimeSavedDialogWatch {
    std::shared_ptr<ShellNotifiers> shell;
    ValueNotifier<TimeSavedViewType>::Subscription period;
    state::ProviderSubscription buckets;
    ValueNotifier<bool>::Subscription bucketsLoading;
    ValueNotifier<bool>::Subscription countsLoading;
    state::ProviderSubscription total;
    ValueNotifier<double>::Subscription totalHours;
    ValueNotifier<quint64>::Subscription session;
};

WageFieldEdit formatWageInput(const QString &newText, int newCaret)
{
    WageFieldEdit edit;
    if (newText.startsWith(QLatin1Char('$'))) {
        QString digits;
        for (const QChar c : newText.mid(1)) {
            if (c >= u'0' && c <= u'9')
                digits.append(c);
        }
        digits.truncate(4);
        edit.text = QStringLiteral("$") + digits;
        edit.caret = std::clamp(newCaret, 1, int(edit.text.size()));
    } else {
        QString rest = newText;
        rest.remove(QLatin1Char('$'));
        edit.text = QStringLiteral("$") + rest;
        edit.caret = int(edit.text.size());
    }
    return edit;
}

TimeSavedDialog::TimeSavedDialog(state::ProviderContainer &providers, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_watch(std::make_shared<TimeSavedDialogWatch>())
{
    setObjectName(QStringLiteral("TimeSavedDialog"));
    const TimeSavedSession session = providers.read(timeSavedSessionProvider)->current();
    m_wage = session.hourlyWage.value_or(kDefaultHourlyWage);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    ui::HeaderAction close;
    close.key = QStringLiteral("close");
    close.icon = time_saved_glyphs::kClose;
    close.onTap = [this] { closeDialog(); };
    ui::QuorinButtonTooltip closeTip;
    closeTip.items.append(ui::QuorinButtonTooltipItem({ui::LogicalKey::escape}, QStringLiteral("Close")));
    closeTip.location = ui::QuorinButtonTooltipLocation::right;
    close.options = closeTip;
    m_header = new ui::PanelHeader(QStringLiteral("Time Saved"), {close});
    outer->addWidget(m_header);
    ui::LoadStatusLineOptions lineOptions;
    lineOptions.height = 2;
    lineOptions.thickness = 2;
    lineOptions.showStatus = true;
    lineOptions.isLoading = false;
    m_loadingLine = new ui::LoadStatusLine(lineOptions);
    outer->addWidget(m_loadingLine);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(20, 16, 20, 24);
    body->setSpacing(16);

    // Summary and wage.
    m_summary = new ui::TextLabel(ui::TextSpan::plain(QString()), [] { return ui::bodyLargeTextStyle(); },
                                  ui::ThemeColor(&ui::themeOnSurfaceColor), Qt::AlignHCenter);
    m_summary->setObjectName(QStringLiteral("timeSavedSummary"));
    body->addWidget(m_summary);

    auto *wageBox = new QWidget;
    auto *wageRow = new QHBoxLayout(wageBox);
    wageRow->setContentsMargins(0, 0, 0, 0);
    wageRow->addWidget(new ui::TextLabel(QStringLiteral("Hourly Wage"), [] { return ui::bodyLargeTextStyle(); },
                                         ui::ThemeColor(&ui::themeOnSurfaceColor)),
                       0, Qt::AlignTop);
    wageRow->addStretch(1);
    auto *wageColumn = new QVBoxLayout;
    auto *valueRow = new QHBoxLayout;
    valueRow->addStretch(1);
    ui::QuorinButtonStyle valueStyle;
    valueStyle.padding = QMarginsF(8, 4, 8, 4);
    valueStyle.borderRadius = 6;
    valueStyle.cursor = Qt::PointingHandCursor;
    m_wageValue = new ui::QuorinButton(valueStyle, ui::QuorinButtonAnimationType::none);
    m_wageValue->setObjectName(QStringLiteral("wageValue"));
    auto *valueFace = new QWidget;
    auto *faceRow = new QHBoxLayout(valueFace);
    faceRow->setContentsMargins(0, 0, 0, 0);
    m_wageValueLabel = new ui::TextLabel(wageText(m_wage), [] { return ui::boldTextStyle(ui::bodyLargeTextStyle()); },
                                         ui::ThemeColor(&ui::themeOnSurfaceColor));
    m_wageField = new QLineEdit;
    m_wageField->setObjectName(QStringLiteral("wageField"));
    m_wageField->setFrame(false);
    m_wageField->setAlignment(Qt::AlignCenter);
    m_wageField->setFixedWidth(72);
    m_wageField->setInputMethodHints(Qt::ImhDigitsOnly);
    m_wageField->hide();
    faceRow->addWidget(m_wageValueLabel);
    faceRow->addWidget(m_wageField);
    faceRow->addWidget(new ui::TextLabel(QStringLiteral("/ hr"), [] { return ui::bodyMediumTextStyle(); },
                                         ui::ThemeColor(&ui::secondaryTextColor)));
    m_wageValue->setChild(valueFace);
    m_wageValue->onTap = [this] {
        if (!m_editing)
            toggleWageEditing();
    };
    valueRow->addWidget(m_wageValue);
    valueRow->addStretch(1);
    wageColumn->addLayout(valueRow);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("wageSlider"));
    m_slider->setRange(int(kWageMin), kSliderMax);
    m_slider->setSingleStep(1);
    m_slider->setFixedWidth(260);
    wageColumn->addWidget(m_slider);
    auto *bounds = new QHBoxLayout;
    bounds->addWidget(new ui::TextLabel(QStringLiteral("$10"), [] { return ui::labelSmallTextStyle(); },
                                        ui::ThemeColor(&ui::secondaryTextColor)));
    bounds->addStretch(1);
    bounds->addWidget(new ui::TextLabel(QStringLiteral("$250"), [] { return ui::labelSmallTextStyle(); },
                                        ui::ThemeColor(&ui::secondaryTextColor)));
    wageColumn->addLayout(bounds);
    wageRow->addLayout(wageColumn);
    wageRow->addWidget(infoIcon(QStringLiteral("The hourly wage is stored only on this device and is not saved anywhere "
                                               "else, ensuring your data remains secure.")),
                       0, Qt::AlignTop);
    body->addWidget(wageBox);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        // The handle follows a typed wage above its end without lowering it.
        if (std::llround(std::min(m_wage, double(kSliderMax))) != value)
            setHourlyWage(value);
    });
    connect(m_wageField, &QLineEdit::textEdited, this, [this](const QString &text) {
        const WageFieldEdit edit = formatWageInput(text, m_wageField->cursorPosition());
        if (edit.text != text)
            m_wageField->setText(edit.text);
        m_wageField->setCursorPosition(edit.caret);
    });
    connect(m_wageField, &QLineEdit::editingFinished, this, [this] {
        // An Escape takes the focus from the field before the dialog sees the key; the
        // dialog ends the edit for it, so that this Escape does not close it as well.
        if (m_editing && !ui::KeyRouter::instance().pressedKeys().contains(ui::LogicalKey::escape))
            commitWageEdit();
    });

    m_shareCard = new TimeSavedShareCard(providers, false);
    body->addWidget(m_shareCard);

    body->addWidget(paragraph(QStringLiteral("Savings Trend"), true));
    m_chart = new SavingsTrendChart;
    body->addWidget(m_chart);

    m_transitions = new QWidget;
    auto *transitionsColumn = new QVBoxLayout(m_transitions);
    transitionsColumn->setContentsMargins(0, 0, 0, 0);
    transitionsColumn->addWidget(paragraph(QStringLiteral("Most Frequent Transitions"), true));
    m_transitionRows = new QVBoxLayout;
    transitionsColumn->addLayout(m_transitionRows);
    body->addWidget(m_transitions);

    body->addWidget(paragraph(QStringLiteral("Calculation Method"), true));
    body->addWidget(paragraph(QStringLiteral("The Hidden Cost of App Switching"), true));
    body->addWidget(paragraph(QStringLiteral("Time Wasted Searching for and Opening Apps"), true));
    body->addWidget(paragraph(QStringLiteral("Switching between apps takes time to locate and open each tool, with every "
                                             "transition taking an average of 9 seconds. These small delays accumulate, "
                                             "creating unnecessary interruptions and slowing down your workflow."),
                              false));
    auto *lossRow = new QHBoxLayout;
    lossRow->addWidget(paragraph(QStringLiteral("Productivity Loss After Each Switch"), true));
    lossRow->addWidget(infoIcon(QStringLiteral("From a workplace study of how long people take to return to a task after "
                                               "switching away from it.")));
    lossRow->addStretch(1);
    body->addLayout(lossRow);
    body->addWidget(paragraph(QStringLiteral("After switching apps, it takes an average of 9.5 minutes to regain focus and "
                                             "return to a productive state. This repeated loss of focus leads to significant "
                                             "wasted time each week, impacting your overall efficiency."),
                              false));
    body->addWidget(paragraph(QStringLiteral("How Quorin Solves This"), true));
    body->addWidget(paragraph(QStringLiteral("With Quorin, all your apps are accessible and manageable in one place. By "
                                             "eliminating app switching, Quorin saves you time and helps you maintain focus, "
                                             "ensuring your productivity remains uninterrupted."),
                              false));
    body->addStretch(1);
    m_scroll->setWidget(content);
    // The dialog's own fill shows through the body, light or dark; a viewport of the
    // platform's palette would stand light under the dark theme's light text.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    ui::styleQtWidget(m_scroll->verticalScrollBar());
    outer->addWidget(m_scroll, 1);

    m_keys = new ui::TabKeyEventScope(this);
    m_keys->whileEditing = true;
    m_keys->onKeyDown = [this](const ui::KeyEventInfo &info) { return onKey(int(static_cast<qint64>(info.key) & 0xffffffff)); };
    m_keys->onKeyRepeat = m_keys->onKeyDown;

    m_watch->shell = currentShellNotifiers();
    m_watch->period = m_watch->shell->timeSavedViewType.listen([this] { followPeriod(); });
    const std::shared_ptr<TimeSavedFigures> figures = providers.read(timeSavedFiguresProvider);
    m_watch->totalHours = figures->totalHoursSaved.listen([this] { refreshSummary(); });
    m_watch->total = providers.listen(totalUserActionSwitchListControllerProvider,
                                      [this](const SwitchCounts *, const SwitchCounts &) { refreshSummary(); });
    m_watch->session = providers.read(timeSavedSessionProvider)->changed.listen([this] {
        refreshSummary();
        refreshChart();
    });
    refreshWageBox();
    refreshSummary();
    followPeriod();
    startTask(trackEvent(QStringLiteral("time_saved")), "logging the time-saved dialog");
}

TimeSavedDialog::~TimeSavedDialog() = default;

void TimeSavedDialog::closeDialog()
{
    if (m_route)
        m_route->close();
}

bool TimeSavedDialog::onKey(int key)
{
    if (ui::KeyRouter::instance().pressedKeys().size() > 1)
        return false;
    const auto is = [key](ui::LogicalKey logical) { return key == int(static_cast<qint64>(logical) & 0xffffffff); };
    if (is(ui::LogicalKey::escape)) {
        if (m_editing)
            commitWageEdit();
        else
            closeDialog();
        return true;
    }
    if (m_editing) {
        if (is(ui::LogicalKey::enter)) {
            commitWageEdit();
            return true;
        }
        return false;
    }
    if (is(ui::LogicalKey::arrowRight) || is(ui::LogicalKey::arrowLeft)) {
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
        setHourlyWage(m_wage + (is(ui::LogicalKey::arrowRight) ? 1 : -1));
        return true;
    }
    return false;
}

void TimeSavedDialog::setHourlyWage(double wage)
{
    m_wage = std::clamp(wage, kWageMin, kWageMax);
    refreshWageBox();
    refreshSummary();
    refreshChart();
    state::ProviderContainer *providers = &m_providers;
    const std::weak_ptr<const bool> lifetime = providers->lifetime();
    const double stored = m_wage;
    // The context outlives the dialog: a write still waiting when it closes is kept.
    named::debounce(QStringLiteral("time_saved_change_hourly_wage"), std::chrono::milliseconds(250), QCoreApplication::instance(),
                    [providers, lifetime, stored] {
                        if (state::ProviderContainer::isLive(lifetime, *providers)) {
                            const std::shared_ptr<TimeSavedSessionPort> port = providers->read(timeSavedSessionProvider);
                            if (port->updatePrefs)
                                port->updatePrefs(TimeSavedPrefChange{stored, std::nullopt, std::nullopt});
                        }
                        startTask(trackEvent(QStringLiteral("time_saved_change_hourly_wage")), "logging a wage change");
                    });
}

void TimeSavedDialog::commitWageEdit()
{
    QString text = m_wageField->text();
    if (text.startsWith(QLatin1Char('$')))
        text.remove(0, 1);
    bool parsed = false;
    const double value = text.toDouble(&parsed);
    m_editing = false;
    if (parsed)
        setHourlyWage(std::clamp(value, kWageMin, kWageMax));
    refreshWageBox();
}

void TimeSavedDialog::toggleWageEditing()
{
    m_editing = !m_editing;
    if (m_editing)
        m_wageField->setText(wageText(m_wage));
    refreshWageBox();
    if (m_editing) {
        m_wageField->setFocus(Qt::OtherFocusReason);
        m_wageField->setCursorPosition(int(m_wageField->text().size()));
    }
}

void TimeSavedDialog::refreshWageBox()
{
    m_wageValueLabel->setText(wageText(m_wage));
    m_wageValueLabel->setVisible(!m_editing);
    m_wageField->setVisible(m_editing);
    if (!m_editing)
        m_wageField->setText(wageText(m_wage));
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(int(std::llround(std::min(m_wage, double(kSliderMax)))));
    // While the wage is edited, Escape ends the edit: the close action has no shortcut then.
    if (auto *close = qobject_cast<ui::QuorinButton *>(m_header->leadingWidgets().value(0))) {
        if (m_editing) {
            close->setOptions(std::nullopt);
        } else {
            ui::QuorinButtonTooltip closeTip;
            closeTip.items.append(ui::QuorinButtonTooltipItem({ui::LogicalKey::escape}, QStringLiteral("Close")));
            closeTip.location = ui::QuorinButtonTooltipLocation::right;
            close->setOptions(closeTip);
        }
    }
    ui::QuorinButtonStyle style = m_wageValue->style();
    if (m_editing)
        style.borderTop = ui::ButtonBorder{ui::ThemeColor(&ui::currentPrimaryColor), 1.5};
    else
        style.borderTop.reset();
    m_wageValue->setStyle(style);
    if (!m_editing && m_wageField->hasFocus())
        m_wageField->clearFocus();
}

void TimeSavedDialog::refreshSummary()
{
    if (m_providers.isDisposed())
        return;
    const TimeSavedSession session = m_providers.read(timeSavedSessionProvider)->current();
    const qint64 days = userAgeInDays(session.userCreatedAt);
    const qint64 switches = totalSwitchCount(m_providers.read(totalUserActionSwitchListControllerProvider));
    const double hours = m_providers.read(timeSavedFiguresProvider)->totalHoursSaved.value();
    const double money = hours * m_wage;
    const double projection = money / double(std::max<qint64>(1, days)) * 365.0;
    ui::TextSpan span;
    span.add(ui::TextSpan::plain(QStringLiteral("You’ve been using Quorin for ")))
        .add(boldSpan(QString::number(days) + QStringLiteral(" days")))
        .add(ui::TextSpan::plain(QStringLiteral(" and have reduced ")))
        .add(boldSpan(formatCompactNumber(double(switches)) + QStringLiteral(" app switches")))
        .add(ui::TextSpan::plain(QStringLiteral(" so far. This saved you a total of ")))
        .add(boldSpan(QString::number(hours, 'f', 1) + QStringLiteral(" hours")))
        .add(ui::TextSpan::plain(QStringLiteral(", which equals ")))
        .add(boldSpan(QStringLiteral("$") + formatCompactNumber(money)))
        .add(ui::TextSpan::plain(QStringLiteral(" based on your hourly wage. If this pace continues, your projected annual savings are ")))
        .add(boldSpan(QStringLiteral("$") + formatCompactNumber(projection), ui::currentPrimaryColor()))
        .add(ui::TextSpan::plain(QStringLiteral(".")));
    m_summary->setSpan(span);
}

void TimeSavedDialog::followPeriod()
{
    if (m_providers.isDisposed())
        return;
    const TimeSavedViewType period = m_watch->shell->timeSavedViewType.value();
    const auto buckets = timeSavedListControllerProvider(period);
    m_watch->buckets = m_providers.listen(buckets, [this](const TimeSavedBuckets *, const TimeSavedBuckets &) {
        refreshChart();
        refreshTransitions();
    });
    m_watch->bucketsLoading = m_providers.notifier(buckets)->isLoading().listen([this] { refreshLoading(); });
    m_watch->countsLoading =
        m_providers.notifier(userActionSwitchListControllerProvider(period))->isLoading().listen([this] { refreshLoading(); });
    refreshChart();
    refreshTransitions();
    refreshLoading();
}

void TimeSavedDialog::refreshLoading()
{
    const TimeSavedViewType period = m_watch->shell->timeSavedViewType.value();
    const bool loading = m_providers.notifier(timeSavedListControllerProvider(period))->isLoading().value()
        || m_providers.notifier(userActionSwitchListControllerProvider(period))->isLoading().value();
    ui::LoadStatusLineOptions options = m_loadingLine->options();
    options.isLoading = loading;
    m_loadingLine->setOptions(options);
}

void TimeSavedDialog::refreshChart()
{
    if (m_providers.isDisposed())
        return;
    const TimeSavedViewType period = m_watch->shell->timeSavedViewType.value();
    const TimeSavedSession session = m_providers.read(timeSavedSessionProvider)->current();
    QList<TrendBar> bars;
    for (const TimeSavedBucket &bucket : m_providers.read(timeSavedListControllerProvider(period)))
        bars.append(TrendBar{bucket.date, timeSavedHours(bucket.list) * m_wage, false, bucket.failed});
    m_chart->setBars(bars, period, userAgeInDays(session.userCreatedAt));
}

QStringList TimeSavedDialog::transitionRows() const
{
    return m_rowTexts;
}

void TimeSavedDialog::refreshTransitions()
{
    if (m_providers.isDisposed())
        return;
    const TimeSavedViewType period = m_watch->shell->timeSavedViewType.value();
    SwitchCounts sorted = m_providers.notifier(timeSavedListControllerProvider(period))->aggregatedCounts();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const UserActionSwitchCountEntity &a, const UserActionSwitchCountEntity &b) { return a.count > b.count; });
    while (QLayoutItem *item = m_transitionRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_loadMore = nullptr;
    m_rowTexts.clear();
    m_transitions->setVisible(!sorted.isEmpty());
    qsizetype firstCalendar = -1;
    for (qsizetype index = 0; index < sorted.size(); ++index) {
        if (sorted.at(index).prevAction.type == UserActionType::calendar || sorted.at(index).nextAction.type == UserActionType::calendar) {
            firstCalendar = index;
            break;
        }
    }
    const qsizetype shown = m_expanded ? sorted.size() : std::min<qsizetype>(3, sorted.size());
    for (qsizetype index = 0; index < shown; ++index) {
        const UserActionSwitchCountEntity &entry = sorted.at(index);
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->addWidget(actionTile(entry.prevAction, index == firstCalendar), 1);
        line->addWidget(new ui::IconView(time_saved_glyphs::kArrow, 24, ui::ThemeColor(&ui::secondaryTextColor)));
        line->addWidget(actionTile(entry.nextAction, index == firstCalendar), 1);
        ui::TextSpan count;
        count.add(boldSpan(formatCompactNumber(double(entry.count)) + QLatin1Char(' '))).add(ui::TextSpan::plain(QStringLiteral("times")));
        auto *countLabel = new ui::TextLabel(count, [] { return ui::bodyMediumTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor),
                                             Qt::AlignHCenter);
        countLabel->setFixedWidth(104);
        line->addWidget(countLabel);
        m_transitionRows->addWidget(row);
        m_rowTexts << transitionTileLabel(entry.prevAction) + QStringLiteral(" → ") + transitionTileLabel(entry.nextAction)
                + QStringLiteral(": ") + formatCompactNumber(double(entry.count)) + QStringLiteral(" times");
    }
    if (!m_expanded && sorted.size() > 3) {
        ui::QuorinButtonStyle style;
        style.padding = QMarginsF(12, 6, 12, 6);
        style.borderRadius = 6;
        style.cursor = Qt::PointingHandCursor;
        m_loadMore = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
        m_loadMore->setObjectName(QStringLiteral("loadMore"));
        m_loadMore->setChild(new ui::TextLabel(QStringLiteral("load more"), [] { return ui::bodyMediumTextStyle(); },
                                               ui::ThemeColor(&ui::currentPrimaryColor)));
        m_loadMore->onTap = [this] {
            m_expanded = true;
            // Not from inside the button's own tap.
            QMetaObject::invokeMethod(this, [this] { refreshTransitions(); }, Qt::QueuedConnection);
        };
        m_transitionRows->addWidget(m_loadMore, 0, Qt::AlignHCenter);
    }
}

ui::ModalDialogRoute *openTimeSavedDialog(state::ProviderContainer &providers)
{
    ui::AppDialogOptions options;
    options.size = QSizeF(568, 1080);
    options.withoutKeyScope = true;
    state::ProviderContainer *container = &providers;
    auto dialog = std::make_shared<QPointer<TimeSavedDialog>>();
    ui::ModalDialogRoute *route = ui::showAppDialog(
        [container, dialog]() -> QWidget * {
            auto *made = new TimeSavedDialog(*container);
            *dialog = made;
            return made;
        },
        options);
    if (*dialog)
        (*dialog)->setRoute(route);
    return route;
}

} // namespace quorin
