#include "app/features/inbox/ui/inbox_panel.h"

#include "app/core/analytics/analytics.h"
#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/chat/logic/tab_chat_selection.h"
#include "app/features/inbox/application/inbox_items.h"
#include "app/features/inbox/ui/inbox_header.h"
#include "app/features/inbox/ui/inbox_item_tile.h"
#include "app/features/inbox/ui/scaled_draggable.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/load_status_line.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/resizable_side_panel.h"
#include "app/ui/search_field.h"
#include "app/ui/snack.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_tip.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <stdexcept>

using namespace std::chrono_literals;

namespace quorin::inbox_ui {

using namespace inbox;

namespace {

constexpr char32_t kSortFilterGlyph = 59424;
constexpr char32_t kCheckGlyph = 59414;
constexpr char32_t kReadGlyph = 59565;
constexpr char32_t kUnreadGlyph = 59462;
constexpr char32_t kDeleteGlyph = 59594;
constexpr char32_t kRestoreGlyph = 59500;
constexpr double kHeaderExtent = 37 + 1;
constexpr double kThinkingExtent = 42;
constexpr double kThinkingSpinnerSize = 14;
constexpr double kThinkingGap = 8;
constexpr int kThinkingAnimationMs = 300;

QString thinkingText()
{
    return QStringLiteral("Quorin AI is thinking...");
}

constexpr int kQuickViewSwitchMs = 100;

// The quick view's switch: a cover in the panel's background colour over the card that
// clears as the view comes in, or fills as it goes. A cover rather than an opacity effect,
// which a web view inside the card does not draw through.
class QuickViewFade : public QWidget {
public:
    QuickViewFade(QWidget *card, bool appearing, std::function<void()> done) : QWidget(card)
    {
        setObjectName(QStringLiteral("inboxQuickViewFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(card->rect());
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(kQuickViewSwitchMs);
        m_animation->setStartValue(appearing ? 1.0 : 0.0);
        m_animation->setEndValue(appearing ? 0.0 : 1.0);
        m_cover = appearing ? 1.0 : 0.0;
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_cover = value.toDouble();
            update();
        });
        connect(m_animation, &QVariantAnimation::finished, this, [this, done = std::move(done)] {
            if (done)
                done();
            deleteLater();
        });
        show();
        raise();
        m_animation->start();
    }
    double cover() const { return m_cover; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor color = ui::schemeBackgroundColor();
        color.setAlphaF(float(std::clamp(m_cover, 0.0, 1.0)));
        QPainter(this).fillRect(rect(), color);
    }

private:
    QVariantAnimation *m_animation = nullptr;
    double m_cover = 0;
};

bool held(const QSet<ui::LogicalKey> &keys, std::initializer_list<ui::LogicalKey> any)
{
    return std::any_of(any.begin(), any.end(), [&keys](ui::LogicalKey key) { return keys.contains(key); });
}

bool controlHeld(const QSet<ui::LogicalKey> &keys)
{
    return held(keys, {ui::LogicalKey::control, ui::LogicalKey::controlLeft, ui::LogicalKey::controlRight});
}

bool shiftHeld(const QSet<ui::LogicalKey> &keys)
{
    return held(keys, {ui::LogicalKey::shift, ui::LogicalKey::shiftLeft, ui::LogicalKey::shiftRight});
}

// The keys held besides Escape.
int heldCount(const QSet<ui::LogicalKey> &keys)
{
    int count = 0;
    for (ui::LogicalKey key : keys)
        count += key == ui::LogicalKey::escape ? 0 : 1;
    return count;
}

QString filterLabel(InboxFilterType filter)
{
    switch (filter) {
    case InboxFilterType::all:
        return QStringLiteral("Show all");
    case InboxFilterType::unread:
        return QStringLiteral("Unread");
    case InboxFilterType::chat:
        return QStringLiteral("Chat");
    case InboxFilterType::mail:
        return QStringLiteral("Mail");
    case InboxFilterType::deleted:
        return QStringLiteral("Deleted");
    }
    return {};
}

struct MenuEntry {
    QString label;
    bool heading = false;
    std::optional<inbox::InboxSuggestionSortType> sort;
    std::optional<inbox::InboxSuggestionFilterType> filter;
};

QList<MenuEntry> sortFilterEntries()
{
    return {{QStringLiteral("Sorting"), true, {}, {}},
            {QStringLiteral("Sort by recent"), false, inbox::InboxSuggestionSortType::date, {}},
            {QStringLiteral("Sort by importance"), false, inbox::InboxSuggestionSortType::importance, {}},
            {QStringLiteral("Sort by due"), false, inbox::InboxSuggestionSortType::due, {}},
            {QStringLiteral("Filter"), true, {}, {}},
            {QStringLiteral("Show all"), false, {}, inbox::InboxSuggestionFilterType::all},
            {QStringLiteral("Urgent only"), false, {}, inbox::InboxSuggestionFilterType::urgent},
            {QStringLiteral("Important or higher"), false, {}, inbox::InboxSuggestionFilterType::important},
            {QStringLiteral("Action Required or higher"), false, {}, inbox::InboxSuggestionFilterType::actionRequired},
            {QStringLiteral("Hide all"), false, {}, inbox::InboxSuggestionFilterType::none}};
}

QString sortName(inbox::InboxSuggestionSortType sort)
{
    switch (sort) {
    case inbox::InboxSuggestionSortType::date:
        return QStringLiteral("date");
    case inbox::InboxSuggestionSortType::due:
        return QStringLiteral("due");
    case inbox::InboxSuggestionSortType::importance:
        return QStringLiteral("importance");
    }
    return {};
}

QString snakeCase(const QString &label)
{
    QString out = label.toLower();
    out.replace(QLatin1Char(' '), QLatin1Char('_'));
    return out;
}

QColor dividerColor()
{
    return ui::currentBrightness() == ui::Brightness::dark ? ui::themeOutlineColor() : ui::themeScrimColor();
}

// A row's tile above its 1-pixel divider.
QRectF tileRect(const QRectF &row)
{
    return QRectF(row.left(), row.top(), row.width(), row.height() - ui::px(1));
}

void paintSectionHeader(QPainter &painter, const QRectF &rect, const QString &label, const QString &range,
                        bool suggestions)
{
    const QRectF bar(rect.left(), rect.top(), rect.width(), rect.height() - ui::px(1));
    const QColor base = suggestions ? ui::withAlpha(ui::tertiaryColor(), 0.2) : ui::themeSurfaceColor();
    painter.fillRect(bar, ui::blendOver(ui::themeSurfaceColor(), base));
    painter.fillRect(bar, ui::withAlpha(ui::tertiaryColor(), 0.05));
    ui::TextStyle labelStyle = ui::labelLargeTextStyle();
    labelStyle.size = 13;
    labelStyle.weight = 500;
    const QFont font = labelStyle.font();
    painter.setFont(font);
    painter.setPen(ui::themeOnSurfaceColor());
    const double x = bar.left() + ui::px(24);
    painter.drawText(QRectF(x, bar.top(), bar.width(), bar.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    if (!range.isEmpty()) {
        const double after = x + QFontMetricsF(font).horizontalAdvance(label) + ui::px(6);
        painter.setFont(ui::bodyMediumTextStyle().font());
        painter.setPen(ui::secondaryTextColor());
        painter.drawText(QRectF(after, bar.top(), bar.width(), bar.height()), Qt::AlignVCenter | Qt::AlignLeft, range);
    }
    painter.fillRect(QRectF(rect.left(), rect.bottom() - ui::px(1), rect.width(), ui::px(1)), dividerColor());
}

// False from the controller is a failed (or dropped) page: the footer shows it failed.
QCoro::Task<std::optional<bool>> loadNextInboxPage(std::shared_ptr<InboxListController> list)
{
    if (!list || !list->hasMoreInboxPages())
        co_return false;
    const bool loaded = co_await list->loadMore();
    if (!loaded)
        throw std::runtime_error("the next inbox page could not be loaded");
    co_return list->hasMoreInboxPages();
}

} // namespace

InboxPanel::InboxPanel(state::ProviderContainer &providers, TabType tab, InboxPanelHost host, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_tab(tab), m_host(std::move(host))
{
    setObjectName(QStringLiteral("inboxPanel"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<InboxPanel> self(this);

    InboxHeader::Callbacks callbacks;
    callbacks.onDatePicked = [self](const QDateTime &date) {
        if (self)
            self->moveToDate(date.date());
    };
    callbacks.onToday = [self] {
        if (self)
            self->moveToDate(QDate::currentDate());
    };
    callbacks.onPreviousDay = [self] {
        if (self)
            self->moveToDate(steppedDay(self->m_selectedDate, -1));
    };
    callbacks.onNextDay = [self] {
        if (self)
            self->moveToDate(steppedDay(self->m_selectedDate, 1));
    };
    callbacks.onSearchTap = [self] {
        if (self)
            self->enterInboxSearch();
    };
    callbacks.onSearchSubmitted = [self](const QString &text) {
        if (self)
            self->submitInboxSearch(text);
    };
    callbacks.onSearchClosed = [self] {
        if (self)
            self->exitInboxSearch();
    };
    m_header = new InboxHeader(std::move(callbacks), this);
    column->addWidget(m_header);

    // The Sort & Filter button, a short separator and the item filter chips.
    // A row that scrolls sideways (without scroll bars) when the chips outgrow the column.
    auto *controlScroll = new QScrollArea(this);
    controlScroll->setObjectName(QStringLiteral("inboxControlScroll"));
    controlScroll->setFrameShape(QFrame::NoFrame);
    controlScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    controlScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    controlScroll->setWidgetResizable(true);
    controlScroll->setAutoFillBackground(false);
    // The row scrolls; its chips are the stops for Tab, not the row.
    controlScroll->setFocusPolicy(Qt::NoFocus);
    m_controlRow = new QWidget;
    m_controlRow->setObjectName(QStringLiteral("inboxControlRow"));
    controlScroll->setWidget(m_controlRow);
    ui::onStyleChanged(controlScroll, [controlScroll] {
        controlScroll->setFixedHeight(int(ui::px(28 + 12)));
        controlScroll->viewport()->setAutoFillBackground(false);

    });
    auto *controls = new QHBoxLayout(m_controlRow);
    controls->setContentsMargins(int(ui::px(16)), 0, int(ui::px(4)), int(ui::px(12)));
    controls->setSpacing(0);
    controls->setSizeConstraint(QLayout::SetMinimumSize);
    ui::QuorinButtonStyle sortStyle;
    sortStyle.width = 28;
    sortStyle.height = 28;
    sortStyle.borderRadius = 6;
    sortStyle.backgroundColor = ui::ThemeColor(&ui::themeScrimColor);
    sortStyle.cursor = Qt::PointingHandCursor;
    m_sortFilter = new ui::PopupAnchor(new ui::IconView(kSortFilterGlyph, 16, ui::ThemeColor(&ui::themeOnSurfaceColor)),
                                       ui::PopupMenuLocation::bottom, sortStyle, ui::ContextMenuActionType::tap, m_controlRow);
    m_sortFilter->setObjectName(QStringLiteral("inboxSortFilterButton"));
    m_sortFilter->width = 240;
    m_sortFilter->content = [self]() -> QWidget * {
        if (!self)
            return nullptr;
        QList<QVariant> values;
        const QList<MenuEntry> entries = sortFilterEntries();
        for (int i = 0; i < entries.size(); ++i)
            values << i;
        auto *list = new ui::OptionList(values, [self](const QVariant &value) {
            if (!self)
                return;
            const MenuEntry entry = sortFilterEntries().value(value.toInt());
            const std::shared_ptr<LocalPrefController> prefs = self->m_providers.isDisposed()
                ? nullptr
                : self->m_providers.notifierIfExists(localPrefControllerProvider);
            if (entry.filter) {
                if (prefs)
                    startTask(prefs->update({.inboxSuggestionFilterType = quorin::InboxSuggestionFilterType(int(*entry.filter))}),
                              "storing the inbox suggestion filter");
                startTask(trackEvent(QStringLiteral("setting_inbox_filter"), {{QStringLiteral("filter"), snakeCase(entry.label)}}),
                          "reporting the inbox filter");
            } else if (entry.sort) {
                if (prefs)
                    startTask(prefs->update({.inboxSuggestionSortType = quorin::InboxSuggestionSortType(int(*entry.sort))}),
                              "storing the inbox suggestion sort");
                startTask(trackEvent(QStringLiteral("setting_inbox_sorting"), {{QStringLiteral("sorting"), sortName(*entry.sort)}}),
                          "reporting the inbox sort");
            }
        });
        list->setObjectName(QStringLiteral("inboxSortFilterMenu"));
        list->labelOf = [](const QVariant &value) { return sortFilterEntries().value(value.toInt()).label; };
        list->isEnabled = [](const QVariant &value) { return !sortFilterEntries().value(value.toInt()).heading; };
        list->rowHeightOf = [](const QVariant &value) -> std::optional<double> {
            const MenuEntry entry = sortFilterEntries().value(value.toInt());
            if (!entry.heading)
                return 36;
            return entry.label == QLatin1String("Filter") ? 28 : 24;
        };
        list->rowBuilder = [self](const QVariant &value) -> QWidget * {
            const MenuEntry entry = sortFilterEntries().value(value.toInt());
            auto *row = new QWidget;
            row->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto *line = new QHBoxLayout(row);
            line->setSpacing(0);
            if (entry.heading) {
                ui::styleMargins(row, line, QMarginsF(12, entry.label == QLatin1String("Filter") ? 4 : 0, 12, 0));
                auto *label = new ui::TextLabel(entry.label, [] { return ui::bodyMediumTextStyle(); },
                                                ui::ThemeColor(&ui::secondaryTextColor), row);
                line->addWidget(label, 1);
                return row;
            }
            ui::styleMargins(row, line, QMarginsF(16, 0, 12, 0));
            auto *label = new ui::TextLabel(entry.label, [] {
                ui::TextStyle style = ui::bodyLargeTextStyle();
                style.weight = 500;
                return style;
            }, ui::ThemeColor(&ui::themeOnSurfaceColor), row);
            label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            line->addWidget(label, 1);
            const bool current = self
                && ((entry.sort && *entry.sort == self->currentSort()) || (entry.filter && *entry.filter == self->currentFilter()));
            if (current) {
                auto *check = new ui::IconView(kCheckGlyph, 14, ui::ThemeColor(&ui::themeOnSurfaceColor), row);
                check->setObjectName(QStringLiteral("inboxSortFilterCheck"));
                line->addWidget(check);
            }
            return row;
        };
        list->build();
        return list;
    };
    {
        ui::QuorinButtonTooltip tip;
        tip.items.append(ui::QuorinButtonTooltipItem({}, QStringLiteral("Sort & Filter")));
        m_sortFilter->options = tip;
    }
    m_sortFilter->build();
    m_sortFilter->setFixedSize(m_sortFilter->sizeHint());
    controls->addWidget(m_sortFilter);
    controls->addSpacing(int(ui::px(12)));
    auto *separator = new QWidget(m_controlRow);
    ui::styleFixedSize(separator, 2, 16);
    separator->setAutoFillBackground(true);
    ui::onStyleChanged(separator, [separator] {
        QPalette palette = separator->palette();
        palette.setColor(QPalette::Window, ui::surfaceVariantColor());
        separator->setPalette(palette);
    });
    controls->addWidget(separator);
    controls->addSpacing(int(ui::px(12)));
    m_chipRow = new QHBoxLayout;
    m_chipRow->setSpacing(0);
    controls->addLayout(m_chipRow);
    controls->addStretch();
    column->addWidget(controlScroll);

    m_loadingLine = new ui::LoadStatusLine({}, this);
    m_loadingLine->setObjectName(QStringLiteral("inboxLoadingLine"));
    column->addWidget(m_loadingLine);

    m_list = new ui::KeyedItemListView(this);
    m_list->setObjectName(QStringLiteral("inboxList"));
    m_list->setBreakpoint(1 << 20);
    m_list->setDisableTapToOpen(true);
    m_list->setTopGap(0);
    m_list->setMasterColor(ui::ThemeColor(&ui::themeSurfaceColor));
    ui::QuorinButtonStyle rowStyle;
    rowStyle.hoverColor = ui::ThemeColor(&ui::themeOnSurfaceColor, 0.03);
    m_list->setRowStyle(rowStyle);
    column->addWidget(m_list, 1);
    // The end of the list loads the next page while a source has one; a failed page
    // marks the footer failed and leaves the list as it is.
    m_list->setOnLoadMore([self] { return loadNextInboxPage(self ? self->controller() : nullptr); });
    listViewport()->installEventFilter(this);
    listViewport()->setMouseTracking(true);
    m_thinkingSpinner = new ui::LoadingSpinner(kThinkingSpinnerSize, ui::ThemeColor(&ui::secondaryTextColor), listViewport());
    m_thinkingSpinner->setObjectName(QStringLiteral("inboxThinkingSpinner"));
    m_thinkingSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_thinkingSpinner->hide();
    m_thinkingAnimation = new QVariantAnimation(this);
    m_thinkingAnimation->setDuration(kThinkingAnimationMs);
    connect(m_thinkingAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setThinkingExtent(value.toDouble()); });
    connect(m_list->listArea()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeThinkingSpinner(); });

    m_keys = new ui::TabKeyEventScope(this);
    m_keys->tab = int(tab);
    m_keys->onKeyDown = [self](const ui::KeyEventInfo &info) { return self && self->onInboxKeyDown(info, false); };
    m_keys->onKeyRepeat = [self](const ui::KeyEventInfo &info) { return self && self->onInboxKeyRepeat(info, false); };

    m_openDebounce.setSingleShot(true);
    m_openDebounce.setInterval(500ms);
    connect(&m_openDebounce, &QTimer::timeout, this, [self] {
        if (self)
            self->showPendingQuickView();
    });
    // A panel that shows today moves on to the new day once midnight has passed.
    m_dayRollover.setInterval(60s);
    connect(&m_dayRollover, &QTimer::timeout, this, [self] {
        if (self && self->m_showingToday && self->m_selectedDate != QDate::currentDate())
            self->moveToDate(QDate::currentDate());
    });
    m_dayRollover.start();

    if (!providers.isDisposed()) {
        m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(
            providers.listen(inboxListControllerProvider, [self](const auto *, const auto &) {
                if (!self)
                    return;
                self->regroup();
                self->rebuildChips();
                self->rebuild();
            })));
        m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(
            providers.listen(messageChannelListControllerProvider, [self](const auto *, const auto &) {
                if (!self)
                    return;
                self->regroup();
                self->rebuild();
            })));
        // The accounts' inbox filters act on the items shown, also when the list itself
        // stays the same (the demonstration's does).
        m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(
            providers.listen(inboxUserProvider, [self](const auto *, const auto &) {
                if (!self)
                    return;
                self->regroup();
                self->rebuild();
            })));
        m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(
            providers.listen(localPrefControllerProvider, [self](const auto *, const auto &) {
                if (self)
                    self->rebuild();
            })));
        // The drag tip follows the user's list of tips seen.
        m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(
            providers.listen(authControllerProvider, [self](const auto *, const auto &) {
                if (self)
                    self->rebuild();
            })));
        for (const auto *flag : {&inboxFetchingNotifier, &inboxFetchResultNotifier}) {
            m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(
                providers.listen(*flag, [self](const auto *, const auto &) {
                    if (self)
                        self->rebuildLoadingLine();
                })));
        }
        if (const std::shared_ptr<InboxListController> list = controller()) {
            const auto rebuildAll = [self] {
                if (!self)
                    return;
                self->rebuildHeader();
                self->rebuildChips();
                self->rebuild();
            };
            m_subscriptions.push_back(
                std::make_shared<ValueNotifier<bool>::Subscription>(list->searchModeNotifier().listen(rebuildAll)));
            m_subscriptions.push_back(
                std::make_shared<ValueNotifier<bool>::Subscription>(list->searchResultsReadyNotifier().listen(rebuildAll)));
            m_subscriptions.push_back(std::make_shared<ValueNotifier<bool>::Subscription>(
                list->suggestionsThinkingNotifier().listen([self] {
                    if (self)
                        self->followThinking(true);
                })));
            m_subscriptions.push_back(std::make_shared<ValueNotifier<LinkedTaskMap>::Subscription>(
                list->linkedTaskMapNotifier().listen([self] {
                    if (self)
                        self->rebuild();
                })));
            const std::weak_ptr<InboxListController> weak = list;
            m_subscriptions.push_back(std::make_shared<ValueNotifier<std::optional<QString>>::Subscription>(
                list->stateSaveFailureNotifier().listen([weak] {
                    const std::shared_ptr<InboxListController> controller = weak.lock();
                    if (!controller || !controller->stateSaveFailureNotifier().value())
                        return;
                    ui::Snack snack;
                    snack.message.text = *controller->stateSaveFailureNotifier().value();
                    ui::showSnack(snack);
                })));
        }
    }
    ui::onStyleChanged(this, [self] {
        if (!self)
            return;
        QPalette palette = self->palette();
        palette.setColor(QPalette::Window, ui::themeSurfaceColor());
        self->setPalette(palette);
        self->rebuildHeader();
        self->rebuildChips();
        self->rebuild();
    });
    rebuildLoadingLine();
    regroup();
    rebuildHeader();
    rebuildChips();
    rebuild();
    followThinking(false);
}

InboxPanel::~InboxPanel()
{
    *m_alive = false;
    m_subscriptions.clear();
    if (m_quickBarrier)
        m_quickBarrier->deleteLater();
}

std::shared_ptr<InboxListController> InboxPanel::controller() const
{
    if (m_providers.isDisposed())
        return nullptr;
    return m_providers.notifier(inboxListControllerProvider);
}

QWidget *InboxPanel::listViewport() const { return m_list->listArea()->viewport(); }

QList<MessageChannelEntity> InboxPanel::conversations() const
{
    if (m_providers.isDisposed())
        return {};
    const auto chat = m_providers.notifierIfExists(messageChannelListControllerProvider);
    return chat ? chat->allConversations() : QList<MessageChannelEntity>{};
}

inbox::InboxSuggestionSortType InboxPanel::currentSort() const
{
    if (m_providers.isDisposed())
        return inbox::InboxSuggestionSortType::date;
    const auto prefs = m_providers.notifierIfExists(localPrefControllerProvider);
    const LocalPrefEntity *record = prefs ? prefs->state().valueOrNull() : nullptr;
    return record && record->inboxSuggestionSortType ? inbox::InboxSuggestionSortType(int(*record->inboxSuggestionSortType))
                                                     : inbox::InboxSuggestionSortType::date;
}

inbox::InboxSuggestionFilterType InboxPanel::currentFilter() const
{
    if (m_providers.isDisposed())
        return inbox::InboxSuggestionFilterType::all;
    const auto prefs = m_providers.notifierIfExists(localPrefControllerProvider);
    const LocalPrefEntity *record = prefs ? prefs->state().valueOrNull() : nullptr;
    return record && record->inboxSuggestionFilterType ? inbox::InboxSuggestionFilterType(int(*record->inboxSuggestionFilterType))
                                                       : inbox::InboxSuggestionFilterType::all;
}

void InboxPanel::regroup()
{
    const std::shared_ptr<InboxListController> list = controller();
    GroupingInputs inputs;
    if (list) {
        inputs.items = list->visibleItems();
        inputs.separators = list->separators();
        inputs.searchMode = list->searchModeNotifier().value();
        inputs.user = m_providers.read(inboxUserProvider);
    }
    inputs.filter = m_itemFilter;
    inputs.unreadSnapshot = m_unreadSnapshot;
    inputs.conversations = conversations();
    m_grouped = groupInboxItems(inputs);
    m_searchTextsCurrent = false;
}

void InboxPanel::setItemFilter(InboxFilterType filter)
{
    m_itemFilter = filter;
    m_selectedKeys.clear();
    m_selectedItem.reset();
    m_unreadSnapshot.reset();
    regroup();
    if (filter == InboxFilterType::unread) {
        QStringList ids;
        for (const InboxEntity &item : flatItems(m_grouped))
            ids << inboxItemMessageId(item);
        m_unreadSnapshot = ids;
    }
    rebuildChips();
    rebuild();
}

void InboxPanel::rebuildHeader()
{
    const std::shared_ptr<InboxListController> list = controller();
    const bool searching = list && list->searchModeNotifier().value();
    m_header->present(m_selectedDate.startOfDay(), searching);
    if (searching && m_header->searchInput())
        m_header->searchInput()->installEventFilter(this);
}

void InboxPanel::rebuildLoadingLine()
{
    if (m_providers.isDisposed())
        return;
    const std::optional<bool> fetching = m_providers.read(inboxFetchingNotifier);
    const std::optional<bool> result = m_providers.read(inboxFetchResultNotifier);
    ui::LoadStatusLineOptions options = m_loadingLine->options();
    options.showStatus = true;
    options.isLoading = fetching;
    options.isSuccess = result;
    options.colour = ui::ThemeColor(&ui::themeOutlineColor);
    m_loadingLine->setOptions(options);
    m_header->setSearchBusy(fetching.value_or(false));
}

void InboxPanel::rebuildChips()
{
    while (QLayoutItem *entry = m_chipRow->takeAt(0)) {
        if (QWidget *chip = entry->widget()) {
            chip->hide();
            chip->deleteLater();
        }
        delete entry;
    }
    m_chips.clear();
    const std::shared_ptr<InboxListController> list = controller();
    const bool searching = list && list->searchModeNotifier().value();
    QList<InboxFilterType> filters;
    if (searching)
        filters = {InboxFilterType::all, InboxFilterType::chat, InboxFilterType::mail};
    else
        filters = {InboxFilterType::all, InboxFilterType::unread, InboxFilterType::chat, InboxFilterType::mail};
    if (!searching && list && list->hasDeletedItems())
        filters << InboxFilterType::deleted;
    QPointer<InboxPanel> self(this);
    for (InboxFilterType filter : filters) {
        const bool chosen = filter == m_itemFilter;
        ui::QuorinButtonStyle style;
        style.height = 28;
        style.padding = QMarginsF(8, 0, 8, 0);
        style.borderRadius = 6;
        style.cursor = Qt::PointingHandCursor;
        if (chosen)
            style.backgroundColor = ui::ThemeColor(&ui::currentPrimaryColor);
        else
            style.borderTop = ui::ButtonBorder{ui::ThemeColor(&ui::themeScrimColor), 1};
        auto *chip = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, m_controlRow);
        chip->setObjectName(QStringLiteral("inboxFilterChip_") + filterLabel(filter));
        chip->setChild(new ui::TextLabel(filterLabel(filter), [] { return ui::bodyMediumTextStyle(); },
                                         chosen ? ui::ThemeColor(&ui::themeOnPrimaryColor)
                                                : ui::ThemeColor(&ui::themeOnSurfaceColor)));
        chip->setSelected(chosen);
        chip->setMinimumSize(chip->sizeHint());
        chip->onTap = [self, filter] {
            if (self)
                self->setItemFilter(filter);
        };
        m_chipRow->addWidget(chip);
        m_chipRow->addSpacing(int(ui::px(8)));
        m_chips << chip;
    }
}

void InboxPanel::rebuild()
{
    const std::shared_ptr<InboxListController> list = controller();
    const bool searchMode = list && list->searchModeNotifier().value();
    const LinkedTaskMap linked = list ? list->linkedTaskMapNotifier().value() : LinkedTaskMap{};
    const QList<MessageChannelEntity> channels = conversations();
    const QList<InboxEntity> flat = flatItems(m_grouped);
    m_suggestions = searchMode || m_itemFilter == InboxFilterType::deleted
        ? QList<InboxEntity>{}
        : suggestionRows(flat, currentFilter(), currentSort());
    m_navigation = m_suggestions + flat;

    // Without a connected account a signed-in user sees only the way to connect one.
    const bool showTip = list && list->isRealUser() && m_host.hasAccounts && !m_host.hasAccounts();
    if (showTip && !m_tip) {
        m_tip = new ui::TextLabel(QStringLiteral("Connect mail or Slack to see your inbox."),
                                  [] { return ui::bodyMediumTextStyle(); }, ui::ThemeColor(&ui::secondaryTextColor), this);
        m_tip->setObjectName(QStringLiteral("inboxIntegrationTip"));
        static_cast<QVBoxLayout *>(layout())->insertWidget(3, m_tip);
    }
    if (m_tip)
        m_tip->setVisible(showTip);
    m_list->setVisible(!showTip);
    rebuildDragTip(!showTip, !flat.isEmpty());

    const QString openedMessageId = m_selectedItem ? inboxItemMessageId(*m_selectedItem) : QString();
    const QString openedKey = m_selectedItem ? inboxItemKey(*m_selectedItem) : QString();
    m_builtWidth = listViewport()->width();
    const double width = std::max(120.0, m_builtWidth / ui::px(1));
    const QDateTime now = QDateTime::currentDateTime();
    QPointer<InboxPanel> self(this);
    QList<ui::ListSection> sections;
    m_rows.clear();

    {
        ui::ListSection section;
        section.key = QStringLiteral("inboxThinking");
        section.extent = std::max(m_thinkingExtent, 0.001);
        // The text beside the spinner, the two centred together; clipped while the row grows.
        section.paintTile = [](QPainter &painter, const QRectF &rect, const ui::ListTileState &) {
            if (rect.height() < 1)
                return;
            const QFont font = ui::bodyLargeTextStyle().font();
            const double textWidth = QFontMetricsF(font).horizontalAdvance(thinkingText());
            const double spinnerWidth = ui::px(kThinkingSpinnerSize + kThinkingGap);
            const double left = rect.center().x() - (spinnerWidth + textWidth) / 2 + spinnerWidth;
            painter.save();
            painter.setClipRect(rect);
            painter.setFont(font);
            painter.setPen(ui::secondaryTextColor());
            painter.drawText(QRectF(left, rect.center().y() - ui::px(kThinkingExtent) / 2, textWidth + 2, ui::px(kThinkingExtent)),
                             Qt::AlignLeft | Qt::AlignVCenter, thinkingText());
            painter.restore();
        };
        section.onTap = [] {};
        sections << section;
        m_rows.append({Row::Kind::thinking, {}, -1, section.key, nullptr});
    }

    const auto itemSection = [&](const InboxEntity &item, int navigationIndex, bool suggestionRow,
                                 const std::optional<QList<InboxEntity>> &group) {
        InboxTileInputs inputs;
        inputs.item = &item;
        inputs.group = group ? &*group : nullptr;
        inputs.isGroupHead = suggestionRow || !group || group->isEmpty() || group->last().id == item.id;
        inputs.isSuggestionRow = suggestionRow;
        inputs.searchMode = searchMode;
        inputs.searchQuery = m_searchQuery;
        inputs.showsOpenedItem = !openedMessageId.isEmpty() && inboxItemMessageId(item) == openedMessageId;
        inputs.unread = isInboxItemUnread(item, channels);
        inputs.linkedTaskCount = int(linked.value(item.id).size());
        const auto tile = std::make_shared<const InboxTileModel>(inboxTileModel(inputs, now));
        const InboxTileModel &model = *tile;
        const QString key = inboxItemKey(item);
        const bool inOpenedGroup = !suggestionRow && !searchMode && m_selectedItem && group
            && std::any_of(group->begin(), group->end(), [this](const InboxEntity &each) { return each.id == m_selectedItem->id; });
        ui::ListSection section;
        section.key = key;
        section.extent = inboxTileHeight(model, width) + 1;
        section.paintTile = [self, tile, key, openedKey, suggestionRow, inOpenedGroup](
                                QPainter &painter, const QRectF &rect, const ui::ListTileState &) {
            if (!self)
                return;
            const bool selected = key == openedKey || self->m_selectedKeys.contains(key);
            const bool dark = ui::currentBrightness() == ui::Brightness::dark;
            if (selected)
                painter.fillRect(rect, ui::withAlpha(ui::themeOnSurfaceColor(), suggestionRow && dark ? 0.2 : 0.12));
            else if (inOpenedGroup)
                painter.fillRect(rect, ui::withAlpha(ui::themeOnSurfaceColor(), 0.05));
            paintInboxTile(painter, tileRect(rect), *tile);
            painter.fillRect(QRectF(rect.left(), rect.bottom() - ui::px(1), rect.width(), ui::px(1)), dividerColor());
        };
        section.onTap = [self, navigationIndex] {
            if (self)
                self->tapRow(navigationIndex);
        };
        section.accessibleText = [tile] { return inboxTileAccessibleText(*tile); };
        return std::make_pair(section, tile);
    };

    for (int i = 0; i < m_suggestions.size(); ++i) {
        if (i == 0) {
            ui::ListSection header;
            header.key = QStringLiteral("inboxSuggestionsHeader");
            header.extent = kHeaderExtent;
            header.paintTile = [](QPainter &painter, const QRectF &rect, const ui::ListTileState &) {
                paintSectionHeader(painter, rect, aiSuggestionsLabel(), QString(), true);
            };
            header.onTap = [] {};
            sections << header;
            m_rows.append({Row::Kind::suggestionHeader, {}, -1, header.key, nullptr});
        }
        const auto [section, tile] = itemSection(m_suggestions[i], i, true, std::nullopt);
        sections << section;
        m_rows.append({Row::Kind::suggestion, {}, i, section.key, tile});
    }

    // The day's rows: items hidden by the search text leave no header either.
    QList<int> shown;
    QList<TimeSectionOfDay> shownSections;
    QList<std::optional<QList<InboxEntity>>> groups;
    std::optional<InboxSearchQuery> searchQuery;
    if (searchMode && m_searchQuery && !m_searchQuery->isEmpty())
        searchQuery.emplace(*m_searchQuery);
    if (searchQuery && !m_searchTextsCurrent) {
        m_searchTexts = inboxSearchTextsOf(m_grouped);
        m_searchTextsCurrent = true;
    }
    // Each displayed item's thread group, in the flat list's order.
    QList<const QList<InboxEntity> *> groupOfFlat;
    for (const InboxSectionGroups &section : m_grouped) {
        for (const InboxBucket &bucket : section.buckets) {
            for (const QList<InboxEntity> &group : bucket.groups) {
                for (qsizetype k = 0; k < group.size(); ++k)
                    groupOfFlat << &group;
            }
        }
    }
    for (int i = 0; i < flat.size(); ++i) {
        const InboxEntity &item = flat[i];
        if (searchQuery && !matchesInboxSearch(m_searchTexts[i], *searchQuery))
            continue;
        const std::optional<QList<InboxEntity>> group = *groupOfFlat[i];
        shown << i;
        shownSections << timeSectionOfItem(item, searchMode);
        groups << group;
    }
    const bool today = m_selectedDate == QDate::currentDate();
    const QList<DayListEntry> entries = composeDayList(shownSections, today, QTime::currentTime().hour(), searchMode);
    for (const DayListEntry &entry : entries) {
        if (entry.kind == DayListEntry::Kind::header) {
            ui::ListSection header;
            header.key = QStringLiteral("inboxSection_") + QString::number(int(entry.section));
            header.extent = kHeaderExtent;
            const TimeSectionOfDay section = entry.section;
            header.paintTile = [section](QPainter &painter, const QRectF &rect, const ui::ListTileState &) {
                paintSectionHeader(painter, rect, sectionLabel(section), sectionTimeRange(section), false);
            };
            header.onTap = [] {};
            sections << header;
            m_rows.append({Row::Kind::header, entry.section, -1, header.key, nullptr});
            continue;
        }
        const int flatIndex = shown[entry.item];
        const int navigationIndex = int(m_suggestions.size()) + flatIndex;
        const auto [section, tile] = itemSection(flat[flatIndex], navigationIndex, false, groups[entry.item]);
        sections << section;
        m_rows.append({Row::Kind::item, entry.section, navigationIndex, section.key, tile});
    }
    m_list->setItems(sections);
    listViewport()->update();
    placeThinkingSpinner();

    // The quick view goes once its item is no longer listed.
    if (m_quickView) {
        const bool listed = m_selectedItem
            && std::any_of(flat.begin(), flat.end(), [this](const InboxEntity &item) {
                   return inboxItemMessageId(item) == inboxItemMessageId(*m_selectedItem);
               });
        if (!listed) {
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->closeQuickView();
            });
        }
    }
}

int InboxPanel::rowOfNavigation(int navigationIndex) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].navigationIndex == navigationIndex)
            return i;
    }
    return -1;
}

ui::TutorialTip *InboxPanel::dragTip() const
{
    return qobject_cast<ui::TutorialTip *>(m_dragTip.data());
}

void InboxPanel::rebuildDragTip(bool listShown, bool hasRows)
{
    static const QString seen = QStringLiteral("desktopInboxDrag");
    const bool show = listShown && hasRows && m_host.tipHost && !m_host.tipHost->tutorialDoneList().contains(seen);
    if (show && !m_dragTip) {
        auto *tip = new ui::TutorialTip(ui::FeatureTutorialType::inboxDragAndDrop, m_host.tipHost, {}, std::nullopt, this);
        tip->setObjectName(QStringLiteral("inboxDragTip"));
        // "Got it" saves the tip as seen; the panel looks again once the press is over.
        QPointer<InboxPanel> self(this);
        const std::function<void()> pressed = tip->button()->onTap;
        tip->button()->onTap = [self, pressed] {
            if (pressed)
                pressed();
            if (self)
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->rebuild();
                });
        };
        auto *column = static_cast<QVBoxLayout *>(layout());
        column->insertWidget(column->indexOf(m_list), tip, 0, Qt::AlignHCenter);
        m_dragTip = tip;
    }
    if (m_dragTip)
        m_dragTip->setVisible(show);
}

QList<QRectF> InboxPanel::chipRects(int row) const
{
    if (row < 0 || row >= m_rows.size() || !m_rows[row].tile)
        return {};
    return inboxChipRects(*m_rows[row].tile, tileRect(QRectF(rowRect(row))));
}

QRect InboxPanel::chipRect(int row, InboxChip::Kind kind) const
{
    const QList<QRectF> rects = chipRects(row);
    for (int i = 0; i < rects.size(); ++i) {
        if (m_rows[row].tile->chips[i].kind == kind)
            return rects[i].toAlignedRect();
    }
    return {};
}

int InboxPanel::rowAtViewport(const QPointF &position) const
{
    ui::KeyedListArea *area = m_list->listArea();
    const int row = area->rowAt((position.y() + area->verticalScrollBar()->value()) / ui::px(1));
    return row >= 0 && row < m_rows.size() ? row : -1;
}

int InboxPanel::chipAt(int row, const QPointF &position) const
{
    const QList<QRectF> rects = chipRects(row);
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(position))
            return i;
    }
    return -1;
}

void InboxPanel::openChip(int row, int chip)
{
    const Row &entry = m_rows[row];
    if (entry.navigationIndex < 0 || entry.navigationIndex >= m_navigation.size())
        return;
    const InboxEntity item = m_navigation[entry.navigationIndex];
    const InboxChip::Kind kind = entry.tile->chips[chip].kind;
    const QRectF local = chipRects(row)[chip];
    const QRect global(listViewport()->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
    if (kind == InboxChip::Kind::linked) {
        const std::shared_ptr<InboxListController> list = controller();
        const QList<TaskEntity> tasks = list ? list->linkedTaskMapNotifier().value().value(item.id) : QList<TaskEntity>();
        if (!tasks.isEmpty() && m_host.onLinkedTasks)
            m_host.onLinkedTasks(tasks, global);
        return;
    }
    if (!item.suggestion || !m_host.onSuggestedSlot)
        return;
    const std::optional<qint64> minutes = m_host.defaultTaskMinutes ? m_host.defaultTaskMinutes() : std::nullopt;
    const SuggestedSlot slot = suggestedSlot(suggestedDateOf(*item.suggestion), kind == InboxChip::Kind::date, minutes,
                                             QDateTime::currentDateTime());
    m_host.onSuggestedSlot(item, slot, item.suggestion->dateType == InboxSuggestionDateType::event, global);
}

void InboxPanel::endListPress()
{
    m_swallowRelease = true;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-1000, -1000), QPointF(-1000, -1000), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(listViewport(), &release);
    m_swallowRelease = false;
}

QRect InboxPanel::rowRect(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    ui::KeyedListArea *area = m_list->listArea();
    const double top = area->rowTop(row) * ui::px(1) - area->verticalScrollBar()->value();
    return QRect(0, int(top), listViewport()->width(), int(area->rowHeight(row) * ui::px(1)));
}

void InboxPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QPointer<InboxPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->rebuild();
    });
}

void InboxPanel::moveToDate(const QDate &date)
{
    if (!date.isValid() || date > QDate::currentDate() || date == m_selectedDate)
        return;
    m_selectedDate = date;
    m_selectedItem.reset();
    m_showingToday = date == QDate::currentDate();
    m_itemFilter = InboxFilterType::all;
    m_unreadSnapshot.reset();
    closeQuickView();
    rebuildHeader();
    rebuildChips();
    rebuild();
    if (const std::shared_ptr<InboxListController> list = controller()) {
        QPointer<InboxPanel> self(this);
        startTask(this, list->load(false, date.startOfDay()), "loading the inbox day", [self] {
            if (self)
                self->rebuild();
        });
    }
}

void InboxPanel::saveRows(QList<InboxConfigEntity> rows)
{
    if (rows.isEmpty())
        return;
    if (const std::shared_ptr<InboxListController> list = controller())
        startTask(list->saveItemStates(std::move(rows)), "saving the inbox item states");
}

void InboxPanel::selectAndOpen(const InboxEntity &item, bool openLater)
{
    m_selectedItem = item;
    ++m_selectionCounter;
    if (item.config) {
        InboxConfigEntity row = *item.config;
        row.isRead = true;
        row.inboxId = item.id;
        saveRows({row});
    }
    rebuild();
    if (openLater) {
        QPointer<InboxPanel> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->openSelectedItem();
        });
    } else {
        openSelectedItem();
    }
}

void InboxPanel::openSelectedItem()
{
    if (!m_selectedItem)
        return;
    const InboxEntity item = *m_selectedItem;
    if (!groupOfItem(m_grouped, item.id))
        return;
    if (item.linkedMessage) {
        const QList<MessageChannelEntity> channels = conversations();
        const auto found = std::find_if(channels.begin(), channels.end(), [&item](const MessageChannelEntity &channel) {
            return channel.slackChannel && channel.slackChannel->id == item.linkedMessage->channelId;
        });
        if (found == channels.end())
            return;
        if (!m_providers.isDisposed()) {
            if (const auto selections = m_providers.notifierIfExists(tabChatSelectionProvider))
                selections->select(m_tab, {*found, item.linkedMessage->threadId, item.linkedMessage->messageId});
        }
    }
    m_selectedKeys.clear();
    m_pendingOpen = item;
    listViewport()->update();
    m_openDebounce.start();
}

void InboxPanel::showPendingQuickView()
{
    if (!m_pendingOpen)
        return;
    const InboxEntity item = *std::exchange(m_pendingOpen, std::nullopt);
    QPointer<InboxPanel> self(this);
    InboxPanelHost::QuickViewActions actions;
    actions.keyProbe = [self](const ui::KeyEventInfo &info) { return self && self->onInboxKeyDown(info, true); };
    actions.remove = [self] {
        if (self)
            self->deleteSelectedItems(false);
    };
    actions.close = [self] {
        if (self)
            self->closeQuickView();
    };
    QWidget *view = nullptr;
    if (item.linkedMail && m_host.mailQuickView) {
        view = m_host.mailQuickView(m_tab, item, actions);
    } else if (item.linkedMessage && m_host.chatQuickView) {
        const QList<MessageChannelEntity> channels = conversations();
        for (const MessageChannelEntity &channel : channels) {
            if (channel.slackChannel && channel.slackChannel->id == item.linkedMessage->channelId) {
                view = m_host.chatQuickView(m_tab, item, channel, actions);
                break;
            }
        }
    }
    if (view)
        showQuickView(view);
}

void InboxPanel::showQuickView(QWidget *view)
{
    QWidget *host = parentWidget();
    while (host && !qobject_cast<ui::InboxCalendarLayout *>(host))
        host = host->parentWidget();
    if (!host)
        host = window();
    // The view it replaces goes at once: the new card comes in over it.
    if (m_quickBarrier)
        m_quickBarrier->deleteLater();
    // A transparent barrier over the layout: a press outside the card closes the view.
    auto *barrier = new QWidget(host);
    barrier->setObjectName(QStringLiteral("inboxQuickViewBarrier"));
    barrier->setGeometry(host->rect());
    barrier->installEventFilter(this);
    auto *card = new QWidget(barrier);
    card->setObjectName(QStringLiteral("inboxQuickView"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setAutoFillBackground(true);
    QPalette palette = card->palette();
    palette.setColor(QPalette::Window, ui::schemeBackgroundColor());
    card->setPalette(palette);
    const int height = std::min(int(window()->height() - ui::px(64)), int(host->height() - ui::px(16)));
    card->setGeometry(int(ui::px(8)), int(ui::px(8)), std::min(int(ui::px(480)), host->width() - int(ui::px(16))),
                      std::max(int(ui::px(120)), height));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    view->setParent(card);
    column->addWidget(view);
    barrier->show();
    barrier->raise();
    new QuickViewFade(card, true, {});
    m_quickBarrier = barrier;
    m_quickCard = card;
    m_quickView = view;
}

void InboxPanel::closeQuickView()
{
    m_pendingOpen.reset();
    m_openDebounce.stop();
    if (!m_quickBarrier)
        return;
    // The card fades out over what is under it; the barrier stops taking presses at once.
    QPointer<QWidget> closing = m_quickBarrier.data();
    closing->setAttribute(Qt::WA_TransparentForMouseEvents);
    closing->removeEventFilter(this);
    closing->setEnabled(false);
    if (m_quickCard) {
        new QuickViewFade(m_quickCard, false, [closing] {
            if (closing)
                closing->deleteLater();
        });
    } else {
        closing->deleteLater();
    }
    m_quickBarrier = nullptr;
    m_quickCard = nullptr;
    m_quickView = nullptr;
}

std::optional<QString> InboxPanel::anchorKey() const
{
    if (!m_selectedKeys.isEmpty())
        return m_selectedKeys.last();
    if (m_selectedItem)
        return inboxItemKey(*m_selectedItem);
    return std::nullopt;
}

int InboxPanel::anchorIndex() const
{
    const std::optional<QString> key = anchorKey();
    if (!key)
        return -1;
    for (int i = 0; i < m_navigation.size(); ++i) {
        if (inboxItemKey(m_navigation[i]) == *key)
            return i;
    }
    return -1;
}

void InboxPanel::revealNavigation(int navigationIndex, bool alignBottom)
{
    const int row = rowOfNavigation(navigationIndex);
    if (row < 0)
        return;
    const auto [first, last] = m_list->listArea()->visibleRange();
    if (row > first && row < last)
        return;
    m_list->listArea()->animateTo(row, alignBottom ? 1 : 0);
}

bool InboxPanel::selectNextItem(bool probe, bool strict)
{
    const int i = anchorIndex();
    const int last = int(m_navigation.size()) - 1;
    if (i < last) {
        if (!probe) {
            const int next = i + 1;
            selectAndOpen(m_navigation[next]);
            revealNavigation(next, true);
        }
        return true;
    }
    if (i == last && !strict) {
        if (probe)
            return true;
        // The last entry went: the one before it takes the selection; with none left the
        // selection is cleared rather than pointed at a missing entry.
        if (i - 1 >= 0) {
            selectAndOpen(m_navigation[i - 1]);
            revealNavigation(i - 1, false);
        } else {
            m_selectedItem.reset();
            m_selectedKeys.clear();
            closeQuickView();
            rebuild();
        }
        return true;
    }
    return false;
}

bool InboxPanel::selectPreviousItem(bool probe)
{
    const int i = anchorIndex();
    if (i <= 0)
        return false;
    if (probe)
        return true;
    selectAndOpen(m_navigation[i - 1]);
    revealNavigation(i - 1, false);
    return true;
}

bool InboxPanel::selectNextThread(bool probe)
{
    const std::optional<QString> key = anchorKey();
    if (!key || m_navigation.isEmpty())
        return false;
    if (probe)
        return true;
    const auto anchor = std::find_if(m_navigation.begin(), m_navigation.end(),
                                     [&key](const InboxEntity &item) { return inboxItemKey(item) == *key; });
    const QString thread = anchor != m_navigation.end() ? inboxThreadKey(*anchor) : QString();
    int e = -1;
    for (int i = 0; i < m_navigation.size(); ++i) {
        if (anchor != m_navigation.end() && inboxThreadKey(m_navigation[i]) == thread)
            e = i;
    }
    const int last = int(m_navigation.size()) - 1;
    const int target = e < last ? e + 1 : e - 1;
    if (target < 0 || target > last)
        return true;
    selectAndOpen(m_navigation[target], true);
    return true;
}

bool InboxPanel::selectPreviousThread(bool probe)
{
    const std::optional<QString> key = anchorKey();
    if (!key)
        return false;
    const auto anchor = std::find_if(m_navigation.begin(), m_navigation.end(),
                                     [&key](const InboxEntity &item) { return inboxItemKey(item) == *key; });
    if (anchor == m_navigation.end())
        return false;
    const QString thread = inboxThreadKey(*anchor);
    int a = -1;
    for (int i = 0; i < m_navigation.size(); ++i) {
        if (inboxThreadKey(m_navigation[i]) == thread) {
            a = i;
            break;
        }
    }
    if (a <= 0)
        return false;
    if (probe)
        return true;
    selectAndOpen(m_navigation[a - 1]);
    return true;
}

bool InboxPanel::toggleItemSelection(const InboxEntity &item, const QList<InboxEntity> &list, bool probe, bool range,
                                     bool remove)
{
    if (probe)
        return true;
    const QString key = inboxItemKey(item);
    const std::optional<QString> anchor = anchorKey();
    int j = -1;
    int target = -1;
    for (int i = 0; i < list.size(); ++i) {
        const QString each = inboxItemKey(list[i]);
        if (anchor && each == *anchor)
            j = i;
        if (each == key)
            target = i;
    }
    const auto clearSelectedIf = [this](const QStringList &keys) {
        if (m_selectedItem && keys.contains(inboxItemKey(*m_selectedItem)))
            m_selectedItem.reset();
    };
    if (!range || j == -1 || target == -1) {
        if (m_selectedKeys.contains(key) || remove) {
            m_selectedKeys.removeAll(key);
            clearSelectedIf({key});
        } else {
            m_selectedKeys << key;
            m_selectedItem.reset();
        }
    } else {
        QStringList keys;
        const int step = target >= j ? 1 : -1;
        for (int i = j;; i += step) {
            keys << inboxItemKey(list[i]);
            if (i == target)
                break;
        }
        const bool all = std::all_of(keys.begin(), keys.end(), [this](const QString &each) { return m_selectedKeys.contains(each); });
        if (all || remove) {
            m_selectedKeys.removeIf([&keys](const QString &each) { return keys.contains(each); });
            clearSelectedIf(keys);
        } else {
            m_selectedKeys << keys;
            m_selectedItem.reset();
        }
    }
    m_selectedKeys.removeDuplicates();
    rebuild();
    closeQuickView();
    return true;
}

void InboxPanel::followThinking(bool animate)
{
    const std::shared_ptr<InboxListController> list = controller();
    const double target = list && list->suggestionsThinkingNotifier().value() ? kThinkingExtent : 0;
    m_thinkingAnimation->stop();
    if (!animate) {
        setThinkingExtent(target);
        return;
    }
    m_thinkingAnimation->setStartValue(m_thinkingExtent);
    m_thinkingAnimation->setEndValue(target);
    m_thinkingAnimation->start();
}

void InboxPanel::setThinkingExtent(double extent)
{
    m_thinkingExtent = extent;
    QList<ui::ListSection> items = m_list->items();
    if (!items.isEmpty() && items.first().key == QStringLiteral("inboxThinking")) {
        items.first().extent = std::max(extent, 0.001);
        m_list->setItems(std::move(items));
    }
    placeThinkingSpinner();
}

void InboxPanel::placeThinkingSpinner()
{
    const QRect row = rowRect(0);
    const double size = ui::px(kThinkingSpinnerSize);
    if (m_rows.isEmpty() || m_rows.first().kind != Row::Kind::thinking || row.height() < size) {
        m_thinkingSpinner->hide();
        return;
    }
    const double textWidth = QFontMetricsF(ui::bodyLargeTextStyle().font()).horizontalAdvance(thinkingText());
    const double group = size + ui::px(kThinkingGap) + textWidth;
    m_thinkingSpinner->setGeometry(int(row.center().x() - group / 2), int(row.center().y() - size / 2), int(size),
                                   int(size));
    m_thinkingSpinner->show();
    m_thinkingSpinner->raise();
}

void InboxPanel::sweepSelectionTo(int navigationIndex)
{
    // By key: the list may have been published again since the drag began.
    int from = -1;
    for (int i = 0; i < m_navigation.size() && from < 0 && !m_sweepFrom.isEmpty(); ++i)
        from = inboxItemKey(m_navigation[i]) == m_sweepFrom ? i : -1;
    if (from < 0 || navigationIndex < 0 || navigationIndex >= m_navigation.size())
        return;
    m_sweepTo = navigationIndex;
    QStringList keys = m_sweepBase;
    const int step = navigationIndex >= from ? 1 : -1;
    for (int i = from;; i += step) {
        keys << inboxItemKey(m_navigation[i]);
        if (i == navigationIndex)
            break;
    }
    keys.removeDuplicates();
    if (keys == m_selectedKeys && !m_selectedItem)
        return;
    m_selectedKeys = keys;
    m_selectedItem.reset();
    rebuild();
    closeQuickView();
}

QList<InboxEntity> InboxPanel::subjectItems() const
{
    QList<InboxEntity> items;
    for (const InboxEntity &item : m_navigation) {
        if (m_selectedKeys.contains(inboxItemKey(item)))
            items << item;
    }
    return items;
}

void InboxPanel::afterDeletion()
{
    QPointer<InboxPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_itemFilter != InboxFilterType::deleted)
            return;
        const std::shared_ptr<InboxListController> list = self->controller();
        if (!list)
            return;
        const QList<InboxEntity> &items = list->visibleItems();
        if (std::none_of(items.begin(), items.end(), [](const InboxEntity &item) { return isInboxItemDeleted(item); }))
            self->setItemFilter(InboxFilterType::all);
    });
}

bool InboxPanel::deleteSelectedItems(bool probe)
{
    QList<InboxEntity> targets;
    if (!m_selectedKeys.isEmpty()) {
        QStringList seen;
        for (const InboxEntity &item : subjectItems()) {
            const QString id = inboxItemMessageId(item);
            if (seen.contains(id))
                continue;
            seen << id;
            targets << item;
        }
    } else if (m_selectedItem) {
        targets << *m_selectedItem;
    }
    if (targets.isEmpty())
        return false;
    if (probe)
        return true;
    selectNextItem(false, false);
    QList<InboxConfigEntity> rows;
    for (const InboxEntity &item : targets) {
        if (!item.config)
            continue;
        InboxConfigEntity row = *item.config;
        row.isDeleted = !row.isDeleted.value_or(false);
        row.inboxId = item.id;
        rows << row;
    }
    saveRows(rows);
    afterDeletion();
    m_selectedKeys.clear();
    rebuild();
    return true;
}

bool InboxPanel::onInboxKeyDown(const ui::KeyEventInfo &info, bool probe)
{
    const QSet<ui::LogicalKey> &keys = ui::KeyRouter::instance().pressedKeys();
    const int count = heldCount(keys);
    if (info.key == ui::LogicalKey::escape && keys.size() <= 1 && count == 0) {
        if (probe)
            return true;
        m_selectedKeys.clear();
        if (!m_quickView) {
            // A view still to come for the selection goes with it.
            m_pendingOpen.reset();
            m_openDebounce.stop();
            m_selectedItem.reset();
            m_selectionCounter = 0;
        } else {
            closeQuickView();
        }
        rebuild();
        return true;
    }
    if (count == 1) {
        if (info.key == ui::LogicalKey::arrowDown && selectNextItem(probe, true))
            return true;
        if (info.key == ui::LogicalKey::arrowUp && selectPreviousItem(probe))
            return true;
    }
    if (count != 2)
        return false;
    if (controlHeld(keys)) {
        if (info.key == ui::LogicalKey::arrowDown)
            return selectNextThread(probe);
        if (info.key == ui::LogicalKey::arrowUp)
            return selectPreviousThread(probe);
        if (info.key == ui::LogicalKey::deleteKey || info.key == ui::LogicalKey::backspace)
            return deleteSelectedItems(probe);
        return false;
    }
    if (shiftHeld(keys) && (info.key == ui::LogicalKey::arrowDown || info.key == ui::LogicalKey::arrowUp)) {
        const int i = anchorIndex();
        const bool down = info.key == ui::LogicalKey::arrowDown;
        if (i < 0 || (down && i + 1 >= m_navigation.size()) || (!down && i <= 0))
            return false;
        const int neighbour = down ? i + 1 : i - 1;
        const QString candidate = inboxItemKey(m_navigation[neighbour]);
        const InboxEntity target = m_selectedKeys.contains(candidate) ? m_navigation[i] : m_navigation[neighbour];
        return toggleItemSelection(target, m_navigation, probe, true);
    }
    return false;
}

bool InboxPanel::onInboxKeyRepeat(const ui::KeyEventInfo &info, bool probe)
{
    const QSet<ui::LogicalKey> &keys = ui::KeyRouter::instance().pressedKeys();
    if (heldCount(keys) != 1)
        return false;
    if (info.key == ui::LogicalKey::arrowDown)
        return selectNextItem(probe, true);
    if (info.key == ui::LogicalKey::arrowUp)
        return selectPreviousItem(probe);
    return false;
}

void InboxPanel::tapRow(int navigationIndex)
{
    if (navigationIndex < 0 || navigationIndex >= m_navigation.size())
        return;
    const InboxEntity item = m_navigation[navigationIndex];
    const QSet<ui::LogicalKey> &keys = ui::KeyRouter::instance().pressedKeys();
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    if (shiftHeld(keys) || (modifiers & Qt::ShiftModifier)) {
        toggleItemSelection(item, m_navigation, false, true);
        return;
    }
    if (controlHeld(keys) || (modifiers & Qt::ControlModifier)) {
        toggleItemSelection(item, m_navigation, false);
        return;
    }
    const bool showsOpened = m_selectedItem && inboxItemMessageId(*m_selectedItem) == inboxItemMessageId(item);
    if (showsOpened && m_quickView) {
        closeQuickView();
        return;
    }
    selectAndOpen(item);
}

bool InboxPanel::applyInboxRowChange(const QList<InboxEntity> &subject, bool readChange, bool value)
{
    if (subject.isEmpty())
        return false;
    if (!readChange && value)
        selectNextItem(false, false);
    QList<InboxConfigEntity> rows;
    for (const InboxEntity &item : subject) {
        if (!item.config)
            continue;
        InboxConfigEntity row = *item.config;
        if (readChange)
            row.isRead = value;
        else
            row.isDeleted = value;
        row.inboxId = item.id;
        rows << row;
    }
    saveRows(rows);
    if (m_menu)
        m_menu->close();
    if (!readChange)
        afterDeletion();
    return true;
}

void InboxPanel::openRowMenu(int navigationIndex, const QPoint &globalPos)
{
    if (navigationIndex < 0 || navigationIndex >= m_navigation.size())
        return;
    const InboxEntity item = m_navigation[navigationIndex];
    if (!m_selectedKeys.contains(inboxItemKey(item)))
        toggleItemSelection(item, m_navigation, false);
    const QList<InboxEntity> subject = subjectItems();
    const QList<MessageChannelEntity> channels = conversations();
    const bool someUnread = std::any_of(subject.begin(), subject.end(),
                                        [&channels](const InboxEntity &each) { return isInboxItemUnread(each, channels); });
    const bool someKept = std::any_of(subject.begin(), subject.end(),
                                      [](const InboxEntity &each) { return !isInboxItemDeleted(each); });
    if (m_menu)
        m_menu->close();
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("inboxRowMenu"));
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<InboxPanel> self(this);
    const auto icon = [](char32_t glyph, const QColor &color) {
        QPixmap pixmap(QSize(int(ui::px(16)), int(ui::px(16))));
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        ui::paintIcon(painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())), glyph, 16, color);
        return QIcon(pixmap);
    };
    QAction *read = m_menu->addAction(icon(someUnread ? kReadGlyph : kUnreadGlyph, ui::themeOnSurfaceColor()),
                                      someUnread ? QStringLiteral("Read") : QStringLiteral("Unread"));
    read->setObjectName(QStringLiteral("inboxMenuRead"));
    connect(read, &QAction::triggered, this, [self, subject, someUnread] {
        if (self && !self->m_selectedKeys.isEmpty())
            self->applyInboxRowChange(subject, true, someUnread);
    });
    QAction *remove = m_menu->addAction(icon(someKept ? kDeleteGlyph : kRestoreGlyph,
                                             someKept ? ui::destructiveActionColor() : ui::themeOnSurfaceColor()),
                                        someKept ? QStringLiteral("Delete") : QStringLiteral("Move back to inbox"));
    remove->setObjectName(QStringLiteral("inboxMenuDelete"));
    connect(remove, &QAction::triggered, this, [self, subject, someKept] {
        if (self && !self->m_selectedKeys.isEmpty())
            self->applyInboxRowChange(subject, false, someKept);
    });
    m_menu->popup(globalPos);
}

void InboxPanel::enterInboxSearch()
{
    const std::shared_ptr<InboxListController> list = controller();
    if (!list)
        return;
    if (!list->searchModeNotifier().value()) {
        m_selectedItem.reset();
        closeQuickView();
        if (m_itemFilter == InboxFilterType::unread || m_itemFilter == InboxFilterType::deleted) {
            m_itemFilter = InboxFilterType::all;
            m_unreadSnapshot.reset();
        }
        list->clearSearchResults();
        list->searchModeNotifier().setValue(true);
    }
    if (QLineEdit *input = m_header->searchInput())
        input->setFocus();
}

void InboxPanel::submitInboxSearch(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        if (QLineEdit *input = m_header->searchInput())
            input->setFocus();
        return;
    }
    const std::shared_ptr<InboxListController> list = controller();
    if (!list)
        return;
    list->searchResultsReadyNotifier().setValue(false);
    QPointer<InboxPanel> self(this);
    const std::weak_ptr<InboxListController> weak = list;
    startTask<bool>(this, list->search(text), "searching the inbox", [self, weak, text](bool found) {
        const std::shared_ptr<InboxListController> controller = weak.lock();
        if (!self || !controller || !found)
            return;
        controller->searchResultsReadyNotifier().setValue(true);
        self->m_searchQuery = text;
        if (QLineEdit *input = self->m_header->searchInput())
            input->setFocus();
        startTask(trackEvent(QStringLiteral("inbox_search")), "reporting the inbox search");
        self->rebuild();
    });
}

void InboxPanel::exitInboxSearch()
{
    const std::shared_ptr<InboxListController> list = controller();
    if (!list || !list->searchModeNotifier().value())
        return;
    // Leaving the search loads the selected day again (from the service, not only the cache).
    startTask(list->endSearch(), "loading the inbox day after a search");
    m_searchQuery.reset();
    m_selectedKeys.clear();
    list->searchModeNotifier().setValue(false);
    list->searchResultsReadyNotifier().setValue(false);
    rebuild();
}

double InboxPanel::dragScale() const { return m_host.dragScale ? m_host.dragScale() : 1.0; }

void InboxPanel::startRowDrag(int navigationIndex, const QPointF &global)
{
    if (navigationIndex < 0 || navigationIndex >= m_navigation.size())
        return;
    const InboxEntity item = m_navigation[navigationIndex];
    m_dragged = item;
    QString text = titlePreview(item.title);
    if (item.isSuggestion.value_or(false) && item.suggestion && item.suggestion->summary)
        text = *item.suggestion->summary;
    QPointer<InboxPanel> self(this);
    ScaledDraggable::Settings settings;
    settings.scale = dragScale();
    settings.dragAnchor = [](const QPointF &) { return QPointF(0, 0); };
    settings.feedback = [text]() -> QWidget * {
        auto *box = new QLabel(text);
        box->setObjectName(QStringLiteral("inboxDragFeedback"));
        box->setWordWrap(true);
        box->setMaximumWidth(int(ui::px(180)));
        box->setContentsMargins(int(ui::px(12)), int(ui::px(12)), int(ui::px(12)), int(ui::px(12)));
        ui::TextStyle style = ui::bodyLargeTextStyle();
        style.weight = 500;
        box->setFont(style.font());
        box->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; }")
                               .arg(ui::themeScrimColor().name(QColor::HexArgb), ui::themeOnBackgroundColor().name(),
                                    QString::number(ui::px(6))));
        return box;
    };
    settings.onDragUpdate = [self](const QPointF &globalPosition) {
        if (!self || !self->m_dragged)
            return;
        self->m_lastDragOffset = globalPosition;
        if (self->m_host.onDragMoved)
            self->m_host.onDragMoved(*self->m_dragged, globalPosition / self->dragScale());
    };
    settings.onDragEnd = [self] {
        if (!self || !self->m_dragged)
            return;
        const InboxEntity dragged = *std::exchange(self->m_dragged, std::nullopt);
        if (self->m_host.onDragEnded)
            self->m_host.onDragEnded(dragged, self->m_lastDragOffset / self->dragScale());
    };
    m_drag = std::make_unique<ScaledDraggable>(settings);
    m_lastDragOffset = global;
    m_drag->startDrag(global, window());
}

bool InboxPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_quickBarrier && event->type() == QEvent::MouseButtonPress) {
        closeQuickView();
        return true;
    }
    if (m_header && watched == m_header->searchInput() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && heldCount(ui::KeyRouter::instance().pressedKeys()) == 0) {
            exitInboxSearch();
            return true;
        }
        return false;
    }
    if (watched != listViewport())
        return QWidget::eventFilter(watched, event);
    ui::KeyedListArea *area = m_list->listArea();
    const auto rowAt = [this, area](const QPointF &position) {
        const int row = area->rowAt((position.y() + area->verticalScrollBar()->value()) / ui::px(1));
        return row >= 0 && row < m_rows.size() ? m_rows[row].navigationIndex : -1;
    };
    switch (event->type()) {
    case QEvent::Resize:
        // The rows' heights follow the list's width, which the scroll bar changes too.
        if (listViewport()->width() != m_builtWidth) {
            QPointer<InboxPanel> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self && self->listViewport()->width() != self->m_builtWidth)
                    self->rebuild();
            });
        }
        break;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressAt = mouse->position();
            m_pressRow = rowAt(mouse->position());
            m_sweepFrom = m_pressRow >= 0 ? inboxItemKey(m_navigation[m_pressRow]) : QString();
            m_sweepTo = -1;
            m_sweepBase = m_selectedKeys;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Across the rows the drag selects them; beside the list it leaves the selection.
        if (!m_sweepFrom.isEmpty() && (mouse->buttons() & Qt::LeftButton)
            && listViewport()->rect().contains(mouse->position().toPoint())) {
            const int over = rowAt(mouse->position());
            const bool moved = m_sweepTo >= 0 ? over != m_sweepTo : over != m_pressRow;
            if (over >= 0 && moved)
                sweepSelectionTo(over);
        }
        if (m_drag && m_drag->activeDragCount() > 0) {
            m_drag->moveTo(mouse->globalPosition());
            return true;
        }
        if (m_pressAt && m_pressRow >= 0 && (mouse->buttons() & Qt::LeftButton)
            && (mouse->position() - *m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            const QPointF global = listViewport()->mapToGlobal(*m_pressAt);
            startRowDrag(m_pressRow, global);
            m_drag->moveTo(mouse->globalPosition());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const std::optional<QPointF> pressedAt = std::exchange(m_pressAt, std::nullopt);
        m_sweepFrom.clear();
        m_sweepTo = -1;
        if (m_swallowRelease)
            break;
        if (m_drag && m_drag->activeDragCount() > 0) {
            m_drag->endDrag();
            // The drag took the release: the list ends its press without a tap.
            endListPress();
            return true;
        }
        // A click on a chip opens the chip's popup instead of the row.
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int row = pressedAt && mouse->button() == Qt::LeftButton ? rowAtViewport(mouse->position()) : -1;
        const int chip = row >= 0 && rowAtViewport(*pressedAt) == row ? chipAt(row, mouse->position()) : -1;
        if (chip >= 0 && chipAt(row, *pressedAt) == chip) {
            endListPress();
            openChip(row, chip);
            return true;
        }
        break;
    }
    case QEvent::ContextMenu: {
        auto *menu = static_cast<QContextMenuEvent *>(event);
        const int navigation = rowAt(menu->pos());
        if (navigation >= 0) {
            openRowMenu(navigation, menu->globalPos());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorin::inbox_ui
