#include "app/features/mail/ui/tab/mail_list_screen.h"

#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/mail/application/mail_actions.h"
#include "app/features/mail/application/mail_detail_targets.h"
#include "app/features/mail/application/mail_draft_list_controller.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/ui/details/mail_answers.h"
#include "app/features/mail/ui/details/mail_details_screen.h"
#include "app/features/mail/ui/details/mail_screen_hooks.h"
#include "app/features/mail/application/mail_inbox_link.h"
#include "app/features/mail/ui/list/mail_context_menu.h"
#include "app/features/mail/ui/list/mail_row.h"
#include "app/features/mail/ui/tab/mail_tab_prefs.h"
#include "app/core/analytics/analytics.h"
#include "app/features/mail/application/mail_compose.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/quorin_button.h"
#include "app/ui/search_field.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_showcase.h"
#include "app/ui/ui_metrics.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin::mail_ui {

namespace {

// The tour step about making tasks from mail, and the sample thread it opens.
constexpr char kTourCreateTaskKey[] = "mailCreateTaskShowcaseKey";
constexpr char kTourThreadId[] = "m_0120_01";

constexpr char32_t kComposeGlyph = 59395;

using Item = MailRightClickOptionType;

constexpr char32_t kSelectionGlyph = 59481;

// The list pane's width when none is stored, and the bounds of a drag.
constexpr double kListWidth = 280;
constexpr double kMinListWidth = 240;
constexpr double kMaxListWidth = 440;

QStringList distinct(QStringList ids)
{
    QStringList out;
    for (const QString &id : ids) {
        if (!id.isEmpty() && !out.contains(id))
            out << id;
    }
    return out;
}

bool held(const QSet<ui::LogicalKey> &keys, std::initializer_list<ui::LogicalKey> any)
{
    return std::any_of(any.begin(), any.end(), [&keys](ui::LogicalKey key) { return keys.contains(key); });
}

QPixmap iconPixmap(char32_t glyph, const QColor &color)
{
    const double size = 16;
    QPixmap pixmap(QSize(int(ui::px(size)), int(ui::px(size))));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    ui::paintIcon(painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())), glyph, size, color);
    return pixmap;
}

} // namespace

MailListScreen::MailListScreen(state::ProviderContainer &providers, QString labelId, std::optional<QString> accountEmail,
                               QWidget *parent)
    : QWidget(parent), m_providers(providers), m_labelId(std::move(labelId)), m_accountEmail(std::move(accountEmail)),
      m_view(new ui::KeyedItemListView(this)), m_keys(new ui::TabKeyEventScope(this))
{
    setObjectName(QStringLiteral("mailListScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);

    QPointer<MailListScreen> self(this);
    m_view->setEmptyDetails([] {
        auto *empty = new QWidget;
        auto *layout = new QVBoxLayout(empty);
        auto *text = new ui::TextLabel(QStringLiteral("No email selected."), [] { return ui::themeTitleMediumStyle(); },
                                       ui::ThemeColor(&ui::surfaceTintColor), empty);
        text->setObjectName(QStringLiteral("mailNoEmailSelected"));
        layout->addWidget(text, 0, Qt::AlignCenter);
        return empty;
    });
    // The list pane starts at its stored width (within its bounds) and keeps a drag's last.
    const std::shared_ptr<MailTabPrefs> prefs = providers.read(mailTabPrefsProvider);
    const double width = std::clamp((prefs && prefs->listWidth ? prefs->listWidth() : std::nullopt).value_or(kListWidth),
                                    kMinListWidth, kMaxListWidth);
    m_view->setMasterWidth(width);
    m_view->setPaneBounds(kMinListWidth, kMaxListWidth);
    m_view->setBreakpoint(int(width + kMinListWidth));
    m_widthSave = std::make_unique<PaneWidthSave>(this, [prefs](double dragged) {
        if (prefs && prefs->storeListWidth)
            prefs->storeListWidth(std::clamp(dragged, kMinListWidth, kMaxListWidth));
    });
    m_view->onPaneResized = [self](double dragged) {
        if (self)
            self->m_widthSave->changed(dragged);
    };
    m_accountColors = mailAccountColors(prefs);
    m_view->setTopGap(0);
    m_view->setMasterColor(ui::ThemeColor(&ui::themeSurfaceColor));
    m_view->setDetailsColor(ui::ThemeColor(&ui::schemeBackgroundColor));
    ui::QuorinButtonStyle rowStyle;
    rowStyle.selectedColor = ui::ThemeColor(&ui::themeOutlineColor);
    rowStyle.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.05);
    m_view->setRowStyle(rowStyle);
    m_view->onBeforeOpen = [self](const QString &key) {
        if (self)
            self->beforeOpen(key);
    };
    m_view->onClosed = [self] {
        if (self)
            self->update();
    };

    // What stands in the list's place while the first page loads or after it failed.
    m_view->setMasterWrapper([self](QWidget *list) -> QWidget * {
        if (!self)
            return list;
        self->m_masterStack = new QStackedWidget;
        self->m_masterStack->addWidget(list);
        self->m_statePanel = new QWidget;
        self->m_statePanel->setObjectName(QStringLiteral("mailListStatePanel"));
        auto *panel = new QVBoxLayout(self->m_statePanel);
        panel->addStretch();
        self->m_stateText = new ui::TextLabel(QString(), [] { return ui::bodyMediumTextStyle(); },
                                              ui::ThemeColor(&ui::secondaryTextColor), self->m_statePanel);
        self->m_stateText->setObjectName(QStringLiteral("mailListStateText"));
        self->m_stateText->setAlignment(Qt::AlignCenter);
        panel->addWidget(self->m_stateText, 0, Qt::AlignHCenter);
        ui::QuorinButtonStyle retryStyle;
        retryStyle.padding = QMarginsF(12, 6, 12, 6);
        retryStyle.borderRadius = 6;
        retryStyle.backgroundColor = ui::ThemeColor(&ui::currentPrimaryColor);
        retryStyle.cursor = Qt::PointingHandCursor;
        self->m_retry = new ui::QuorinButton(retryStyle, ui::QuorinButtonAnimationType::scaleAndOpacity, self->m_statePanel);
        self->m_retry->setObjectName(QStringLiteral("mailListRetry"));
        self->m_retry->setChild(new ui::TextLabel(QStringLiteral("Retry"), [] { return ui::labelLargeTextStyle(); },
                                                  ui::ThemeColor(&ui::themeOnPrimaryColor)));
        self->m_retry->onTap = [self] {
            if (!self || self->m_providers.isDisposed())
                return;
            if (const auto list = self->m_providers.notifierIfExists(mailListControllerProvider))
                startTask(list->retry(), "loading the mail list again");
        };
        panel->addWidget(self->m_retry, 0, Qt::AlignHCenter);
        panel->addStretch();
        self->m_masterStack->addWidget(self->m_statePanel);
        return self->m_masterStack;
    });

    m_view->listArea()->viewport()->installEventFilter(this);
    // The list's end (or Down onto its last row) loads each account's next page.
    m_view->setOnLoadMore([self]() -> QCoro::Task<std::optional<bool>> {
        if (!self || self->m_providers.isDisposed())
            co_return false;
        const std::shared_ptr<MailListController> list = self->m_providers.notifierIfExists(mailListControllerProvider);
        if (!list)
            co_return false;
        if (list->searchOpen().value() && self->m_query) {
            auto searching = list->searchMailPages(self->m_accountEmail, self->m_labelId, *self->m_query, true);
            co_await searching;
        } else {
            auto loading = list->loadMoreMailPages();
            co_await loading;
        }
        co_return list->canLoadMore();
    });

    buildHeader();

    m_keys->tab = int(TabType::mail);
    m_keys->onKeyDown = [self](const ui::KeyEventInfo &info) { return self && self->handleMailListKeyDown(info, false); };
    m_keys->onKeyRepeat = [self](const ui::KeyEventInfo &info) { return self && self->handleMailListKeyRepeat(info, false); };

    m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(
        providers.listen(mailListControllerProvider, [self](const auto *, const auto &) {
            if (self)
                self->rebuild();
        })));
    if (const auto list = providers.notifier(mailListControllerProvider)) {
        m_subscriptions.push_back(std::make_shared<ValueNotifier<MailListViewState>::Subscription>(list->viewState().listen([self] {
            if (self)
                self->showState();
        })));
    }
    if (const auto list = providers.notifier(mailListControllerProvider)) {
        m_subscriptions.push_back(std::make_shared<ValueNotifier<bool>::Subscription>(list->searchOpen().listen([self] {
            // Queued: the change may come from a press on the header it replaces.
            if (!self)
                return;
            QMetaObject::invokeMethod(self.data(), [self] {
                if (self)
                    self->buildHeader();
            }, Qt::QueuedConnection);
        })));
    }
    m_subscriptions.push_back(std::make_shared<ValueNotifier<bool>::Subscription>(mailListLoadingNotifier().listen([self] {
        if (self && self->m_searchField)
            self->m_searchField->setLoading(mailListLoadingNotifier().value());
    })));
    m_subscriptions.push_back(listenMailAccountColors(prefs, [self, prefs] {
        if (!self)
            return;
        self->m_accountColors = mailAccountColors(prefs);
        self->rebuild();
    }));
    ui::onStyleChanged(this, [self] {
        if (self)
            self->rebuild();
    });
    m_subscriptions.push_back(std::make_shared<ValueNotifier<std::optional<QString>>::Subscription>(
        shellNotifiers().currentShowcaseKey.listen([self] {
            if (self)
                self->followTourStep();
        })));
    rebuild();
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->followTourStep();
    });
}

void MailListScreen::followTourStep()
{
    m_tourThreadPending = shellNotifiers().currentShowcaseKey.value() == QLatin1String(kTourCreateTaskKey);
    openTourThread();
}

void MailListScreen::openTourThread()
{
    if (!m_tourThreadPending || !rowOf(QString::fromLatin1(kTourThreadId)))
        return;
    m_tourThreadPending = false;
    openMailItem(QString::fromLatin1(kTourThreadId));
    // The step points at the opened thread; only the sample mailboxes have it.
    if (!signedInNotifier().value())
        ui::attachTutorialShowcase(m_view->detailsPane(), QString::fromLatin1(kTourCreateTaskKey), ui::ShowcaseStep{});
}

ui::SearchField *MailListScreen::searchField() const
{
    return m_searchField;
}

ui::QuorinButton *MailListScreen::searchButton() const
{
    return m_searchButton;
}

bool MailListScreen::searchIsOpen() const
{
    if (m_providers.isDisposed())
        return false;
    const auto list = m_providers.notifierIfExists(mailListControllerProvider);
    return list && list->searchOpen().value();
}

void MailListScreen::buildHeader()
{
    const bool searching = searchIsOpen();
    if (m_headerInSearch == searching)
        return;
    m_headerInSearch = searching;
    QPointer<MailListScreen> self(this);
    if (searching) {
        ui::SearchField::Settings field;
        field.initialText = m_query.value_or(QString());
        field.hint = QStringLiteral("Search...");
        field.onSubmitted = [self](const QString &text) {
            if (self)
                self->submitMailSearch(text);
        };
        field.onClear = [self] {
            if (self)
                self->closeMailSearch();
        };
        m_searchField = new ui::SearchField(std::move(field));
        m_searchField->setObjectName(QStringLiteral("mailSearchField"));
        m_searchField->setLoading(mailListLoadingNotifier().value());
        m_searchField->input()->installEventFilter(this);
        m_searchButton = nullptr;
        m_view->setHeader(m_searchField);
        m_searchField->input()->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    m_searchField = nullptr;
    ui::QuorinButtonStyle searchStyle;
    searchStyle.borderRadius = 6;
    searchStyle.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.1);
    searchStyle.cursor = Qt::PointingHandCursor;
    m_searchButton = new ui::QuorinButton(searchStyle, ui::QuorinButtonAnimationType::scaleAndOpacity);
    m_searchButton->setObjectName(QStringLiteral("mailSearchButton"));
    m_searchButton->setChild(new ui::IconView(ui::SearchField::kSearchGlyph, 16, ui::ThemeColor(&ui::searchIconColor)));
    m_searchButton->setFixedSize(int(ui::px(28)), int(ui::px(28)));
    ui::QuorinButtonTooltip tip;
    tip.items = {ui::QuorinButtonTooltipItem({ui::LogicalKey::control, static_cast<ui::LogicalKey>(u'f')}, QStringLiteral("Search mail"))};
    tip.tab = int(TabType::mail);
    m_searchButton->setOptions(tip);
    m_searchButton->onTap = [self] {
        if (self)
            self->openMailSearch();
    };
    auto *gap = new QWidget;
    gap->setFixedWidth(int(ui::px(12)));
    QList<QWidget *> trailing;
    // A new mail is written from every label but the trash, spam and drafts.
    if (m_labelId != QLatin1String("TRASH") && m_labelId != QLatin1String("SPAM") && m_labelId != QLatin1String("DRAFT")) {
        ui::QuorinButtonStyle composeStyle;
        composeStyle.padding = QMarginsF(10, 0, 10, 0);
        composeStyle.borderRadius = 6;
        composeStyle.backgroundColor = ui::ThemeColor(&ui::currentPrimaryColor);
        composeStyle.cursor = Qt::PointingHandCursor;
        auto *compose = new ui::QuorinButton(composeStyle, ui::QuorinButtonAnimationType::scaleAndOpacity);
        compose->setObjectName(QStringLiteral("mailCompose"));
        auto *face = new QWidget;
        auto *faceRow = new QHBoxLayout(face);
        faceRow->setContentsMargins(0, 0, 0, 0);
        faceRow->setSpacing(int(ui::px(6)));
        faceRow->addWidget(new ui::IconView(kComposeGlyph, 16, ui::ThemeColor(&ui::themeOnPrimaryColor), face));
        faceRow->addWidget(new ui::TextLabel(QStringLiteral("Compose"), [] { return ui::labelLargeTextStyle(); },
                                             ui::ThemeColor(&ui::themeOnPrimaryColor), face));
        compose->setChild(face);
        compose->setFixedHeight(int(ui::px(28)));
        // Control+N writes a new mail while the mail tab is current.
        ui::QuorinButtonTooltip composeTip;
        composeTip.items = {ui::QuorinButtonTooltipItem({ui::LogicalKey::control, ui::characterKey(QLatin1Char('n'))}, QString())};
        composeTip.tab = int(TabType::mail);
        compose->setOptions(composeTip);
        compose->onTap = [self] {
            if (!self || self->m_providers.isDisposed())
                return;
            if (const auto opener = self->m_providers.notifierIfExists(mailComposeProvider))
                opener->open(ComposeRequest{});
            startTask(trackEvent(QStringLiteral("mail_compose")), "recording a new mail");
        };
        trailing << compose;
    } else {
        // The folder-wide button: empty the trash or the spam, or discard every draft.
        const bool drafts = m_labelId == QLatin1String("DRAFT");
        const QString label = drafts ? QStringLiteral("Discard Drafts")
                              : m_labelId == QLatin1String("TRASH") ? QStringLiteral("Empty Trash")
                                                                     : QStringLiteral("Empty Spam");
        const QString message = drafts ? QStringLiteral("This will discard all drafts and cannot be undone.")
                                       : QStringLiteral("This will remove all messages in the folder, but it won\u2019t delete messages from Outlook permanently.");
        ui::QuorinButtonStyle folderStyle;
        folderStyle.padding = QMarginsF(10, 0, 10, 0);
        folderStyle.borderRadius = 6;
        folderStyle.backgroundColor = ui::ThemeColor(&ui::currentPrimaryColor);
        folderStyle.cursor = Qt::PointingHandCursor;
        auto *folder = new ui::QuorinButton(folderStyle, ui::QuorinButtonAnimationType::scaleAndOpacity);
        folder->setObjectName(QStringLiteral("mailEmptyFolder"));
        auto *face = new QWidget;
        auto *faceRow = new QHBoxLayout(face);
        faceRow->setContentsMargins(0, 0, 0, 0);
        faceRow->setSpacing(int(ui::px(6)));
        faceRow->addWidget(new ui::IconView(59594, 16, ui::ThemeColor(&ui::themeOnPrimaryColor), face));
        faceRow->addWidget(new ui::TextLabel(label, [] { return ui::labelLargeTextStyle(); }, ui::ThemeColor(&ui::themeOnPrimaryColor), face));
        folder->setChild(face);
        folder->setFixedHeight(int(ui::px(28)));
        folder->onTap = [self, label, message] {
            if (!self)
                return;
            const QString labelId = self->m_labelId;
            ui::AppDialogOptions options;
            options.size = QSizeF(320, 0);
            options.fitContent = true;
            ui::showAppDialog([self, label, message, labelId]() -> QWidget * {
                auto *dialog = new ui::ConfirmDialog(label, message, [self, labelId]() -> QCoro::Task<void> {
                    if (!self)
                        co_return;
                    auto emptying = self->emptyMailFolder(labelId);
                    co_await emptying;
                });
                dialog->setObjectName(QStringLiteral("mailEmptyFolderDialog"));
                return dialog;
            }, options);
        };
        trailing << folder;
    }

    m_view->setHeader(new QWidget, {gap, m_searchButton}, trailing);
}

QCoro::Task<> MailListScreen::emptyMailFolder(QString labelId)
{
    if (m_providers.isDisposed())
        co_return;
    state::ProviderContainer &providers = m_providers;
    const std::shared_ptr<MailListController> list = providers.notifierIfExists(mailListControllerProvider);
    if (!list)
        co_return;
    // The account the list is filtered to now: its counts alone go to zero.
    const std::optional<QString> account = list->selectedMailAccount();
    auto emptying = list->emptyFolder(labelId);
    const bool emptied = co_await emptying;
    if (providers.isDisposed())
        co_return;
    if (labelId == QLatin1String("DRAFT")) {
        if (const auto drafts = providers.notifierIfExists(mailDraftListControllerProvider))
            drafts->clearDrafts();
    }
    if (!emptied)
        co_return;
    if (const auto labels = providers.notifierIfExists(mailLabelListControllerProvider)) {
        auto clearing = labels->clearLabelCounts(account, labelId);
        co_await clearing;
    }
}

void MailListScreen::openMailSearch()
{
    if (m_providers.isDisposed())
        return;
    // The header follows the mode (after this press, whose button it replaces) and the
    // new field takes the focus.
    const auto list = m_providers.notifier(mailListControllerProvider);
    if (!list->searchOpen().value())
        list->setSearchOpen(true);
    else if (m_searchField)
        m_searchField->input()->setFocus(Qt::ShortcutFocusReason);
}

void MailListScreen::submitMailSearch(const QString &text)
{
    if (m_providers.isDisposed())
        return;
    m_query = text;
    if (const auto list = m_providers.notifierIfExists(mailListControllerProvider))
        startTask(list->searchMailPages(m_accountEmail, m_labelId, text, false), "searching the mail");
    closeMailDetails();
    if (m_searchField)
        m_searchField->input()->setFocus(Qt::OtherFocusReason);
    startTask(trackEvent(QStringLiteral("mail_search")), "recording a mail search");
}

void MailListScreen::closeMailSearch()
{
    if (m_providers.isDisposed())
        return;
    if (m_searchField && m_searchField->input()->hasFocus())
        m_searchField->input()->clearFocus();
    m_query.reset();
    const auto list = m_providers.notifier(mailListControllerProvider);
    list->setSearchOpen(false);
    startTask(list->reloadLabel(m_labelId), "showing the mail label again");
}

MailListScreen::~MailListScreen() = default;

std::optional<QString> MailListScreen::openedItemId() const
{
    if (const ui::ListSection *section = m_view->selectedSection())
        return section->key;
    return std::nullopt;
}

const MailEntity *MailListScreen::rowOf(const QString &id) const
{
    for (const MailEntity &mail : m_rows) {
        if (mail.messageIdOf() == id)
            return &mail;
    }
    return nullptr;
}

QList<MailEntity> MailListScreen::selectedMails() const
{
    QList<MailEntity> mails;
    for (const MailEntity &mail : m_rows) {
        if (mail.messageIdOf() && m_selection.contains(*mail.messageIdOf()))
            mails << mail;
    }
    return mails;
}

void MailListScreen::rebuild()
{
    if (m_providers.isDisposed())
        return;
    const state::AsyncValue<MailPages> state = m_providers.read(mailListControllerProvider);
    const MailPages pages = state.valueOrNull() ? *state.valueOrNull() : MailPages{};
    m_rows = mergeMailPages(pages, m_labelId, m_accountEmail);
    // A selected mail that left the list leaves the selection.
    m_selection.removeIf([this](const QString &id) { return !rowOf(id); });

    QPointer<MailListScreen> self(this);
    QList<ui::ListSection> items;
    ui::ListSection multiple;
    multiple.key = QString::fromLatin1(kMultipleSelectKey);
    multiple.extent = 0.001; // draws nothing in the list
    multiple.detailsBuilder = [self](bool) -> QWidget * { return self ? self->buildMultiSelectBar() : nullptr; };
    items << multiple;
    // A row's texts are worked out when it is first painted.
    const auto cache = std::make_shared<MailRowTextCache>(m_rows, m_labelId, m_accountColors);
    const double extent = mailRowExtent();
    const bool drafts = m_labelId == QLatin1String("DRAFT");
    items.reserve(m_rows.size() + 1);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const QString id = m_rows.at(i).messageIdOf().value_or(QString());
        ui::ListSection section;
        section.key = id;
        section.extent = extent;
        const bool last = i == m_rows.size() - 1;
        section.paintTile = [self, cache, i, id, last](QPainter &painter, const QRectF &rect, const ui::ListTileState &tile) {
            if (!self)
                return;
            const bool highlighted = self->m_selection.isEmpty() ? tile.isSelected : self->m_selection.contains(id);
            if (highlighted && !tile.isSelected)
                painter.fillRect(rect, ui::themeOutlineColor());
            paintMailRow(painter, rect, cache->texts(i), highlighted, last);
        };
        section.accessibleText = [cache, i] { return mailRowAccessibleText(cache->texts(i)); };
        const int index = int(i);
        section.onTap = [self, index] {
            if (self)
                self->tapRow(index);
        };
        if (!drafts) {
            section.detailsBuilder = [self, cache, i, id](bool) -> QWidget * {
                if (!self)
                    return nullptr;
                const MailEntity &mail = cache->rows().at(i);
                MailDetailsScreen::Settings settings;
                settings.tab = TabType::mail;
                settings.initialMessages = mail.threadMessages().value_or(QList<MailEntity>{mail});
                settings.primaryMessageId = id;
                settings.onClose = [self] {
                    if (self)
                        self->closeMailDetails();
                };
                settings.shortcutGuard = [self](const ui::KeyEventInfo &info) {
                    return self && self->handleMailListKeyDown(info, true);
                };
                return new MailDetailsScreen(self->m_providers, std::move(settings));
            };
        } else {
            section.detailsBuilder = [](bool) -> QWidget * { return new QWidget; };
        }
        items << std::move(section);
    }
    m_view->setItems(std::move(items));
    m_view->listArea()->viewport()->update();
    // The multi-select bar offers what the selected mails need now.
    if (openedItemId() == QLatin1String(kMultipleSelectKey))
        m_view->reloadDetails();
    showState();
    openTourThread();
}

void MailListScreen::showState()
{
    if (!m_masterStack || m_providers.isDisposed())
        return;
    const auto list = m_providers.notifierIfExists(mailListControllerProvider);
    const MailListViewState view = list ? list->viewState().value() : MailListViewState{};
    // A view that failed shows it with a way to try again, never as an empty folder; one
    // that loads its first page says so.
    const bool failed = view.failure.has_value() && m_rows.isEmpty();
    const bool loading = view.loading && m_rows.isEmpty();
    if (failed) {
        m_stateText->setText(QStringLiteral("The mail could not be loaded.\n") + *view.failure);
        m_retry->show();
    } else if (loading) {
        m_stateText->setText(QStringLiteral("Loading…"));
        m_retry->hide();
    }
    m_masterStack->setCurrentWidget(failed || loading ? m_statePanel : m_masterStack->widget(0));
}

void MailListScreen::beforeOpen(const QString &key)
{
    const MailEntity *mail = rowOf(key);
    if (!mail || m_providers.isDisposed())
        return;
    const auto targets = m_providers.notifier(mailDetailTargetsProvider);
    const MailDetailTarget current = targets->state().value(TabType::mail);
    MailDetailTarget target;
    target.labelId = current.labelId.isEmpty() ? QStringLiteral("INBOX") : current.labelId;
    target.selectedAccountEmail = current.selectedAccountEmail;
    target.threadId = mail->threadId();
    target.accountEmail = mail->hostEmail;
    target.type = mail->type;
    target.messages = mail->threadMessages().value_or(QList<MailEntity>{*mail});
    targets->setTarget(TabType::mail, target);
}

void MailListScreen::openMailItem(const QString &id)
{
    // A row that left the list and came back (an Undo) opens again: its page was dropped.
    if (openedItemId() == id && m_view->showsSelectedPage())
        return;
    m_view->openDetails(id);
}

void MailListScreen::toggleMailSelection(const QStringList &ids)
{
    const bool all = std::all_of(ids.begin(), ids.end(), [this](const QString &id) { return m_selection.contains(id); });
    if (all && !ids.isEmpty()) {
        m_selection.removeIf([&ids](const QString &id) { return ids.contains(id); });
    } else {
        QStringList next = ids + m_selection;
        if (const std::optional<QString> opened = openedItemId())
            next << *opened;
        m_selection = distinct(next);
    }
    m_selection.removeAll(QString::fromLatin1(kMultipleSelectKey));
    if (m_selection.size() < 2) {
        const QStringList remaining = std::exchange(m_selection, {});
        m_view->listArea()->viewport()->update();
        if (!remaining.isEmpty())
            openMailItem(remaining.first());
        else if (openedItemId() == QLatin1String(kMultipleSelectKey))
            m_view->openDetails(QString::fromLatin1(kMultipleSelectKey));
        return;
    }
    m_view->openDetails(QString::fromLatin1(kMultipleSelectKey));
    m_view->listArea()->viewport()->update();
}

void MailListScreen::clearMailSelection()
{
    m_selection.clear();
    m_view->listArea()->viewport()->update();
    // The bar, when it is open, shows its empty face.
    if (openedItemId() == QLatin1String(kMultipleSelectKey))
        m_view->openDetails(QString::fromLatin1(kMultipleSelectKey));
}

void MailListScreen::closeMailDetails()
{
    m_view->closeDetails();
}

void MailListScreen::tapRow(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    const MailEntity mail = m_rows.at(index);
    const std::optional<QString> id = mail.messageIdOf();
    // A draft opens in the compose window, whatever label lists it.
    if (mail.isDraft()) {
        openDraftFromList(m_providers, mail, false);
        return;
    }
    if (!id)
        return;
    const QSet<ui::LogicalKey> &keys = ui::KeyRouter::instance().pressedKeys();
    const bool control = (m_pressModifiers & Qt::ControlModifier)
        || held(keys, {ui::LogicalKey::control, ui::LogicalKey::controlLeft, ui::LogicalKey::controlRight});
    const bool shift = (m_pressModifiers & Qt::ShiftModifier)
        || held(keys, {ui::LogicalKey::shift, ui::LogicalKey::shiftLeft, ui::LogicalKey::shiftRight});
    if (control) {
        toggleMailSelection({*id});
        return;
    }
    if (shift) {
        const std::optional<QString> anchor = m_selection.isEmpty() ? openedItemId() : std::optional<QString>(m_selection.first());
        qsizetype anchorIndex = -1;
        for (qsizetype i = 0; anchor && i < m_rows.size(); ++i) {
            if (m_rows.at(i).messageIdOf() == anchor)
                anchorIndex = i;
        }
        if (anchorIndex < 0) {
            toggleMailSelection({*id});
            return;
        }
        QStringList range;
        const qsizetype step = index <= anchorIndex ? 1 : -1;
        for (qsizetype i = index;; i += step) {
            if (const std::optional<QString> each = m_rows.at(i).messageIdOf())
                range << *each;
            if (i == anchorIndex)
                break;
        }
        toggleMailSelection(range);
        return;
    }
    clearMailSelection();
    openMailItem(*id);
}

bool MailListScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (m_searchField && watched == m_searchField->input() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            closeMailSearch();
            return true;
        }
    }
    if (watched == m_view->listArea()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressModifiers = static_cast<QMouseEvent *>(event)->modifiers();
        } else if (event->type() == QEvent::ContextMenu) {
            auto *menuEvent = static_cast<QContextMenuEvent *>(event);
            ui::KeyedListArea *area = m_view->listArea();
            const int row = area->rowAt((menuEvent->pos().y() + area->verticalScrollBar()->value()) / ui::px(1));
            // Row 0 is the pseudo item of the multi-select bar.
            if (row >= 1 && row - 1 < m_rows.size()) {
                openContextMenu(row - 1, menuEvent->globalPos());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MailListScreen::openContextMenu(int row, const QPoint &globalPos)
{
    const MailEntity &mail = m_rows.at(row);
    const QString id = mail.messageIdOf().value_or(QString());
    // A row of the selection acts for the whole selection; any other row for itself.
    const QList<MailEntity> targets = !m_selection.isEmpty() && m_selection.contains(id) ? selectedMails() : QList<MailEntity>{mail};
    if (m_menu)
        m_menu->close();
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("mailContextMenu"));
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<MailListScreen> self(this);
    for (const Item item : mailContextMenuItems(m_labelId, targets)) {
        const bool destructive = isDestructiveMenuItem(item, targets, m_labelId);
        const QColor color = destructive ? ui::destructiveActionColor() : ui::themeOnSurfaceColor();
        QAction *action = m_menu->addAction(QIcon(iconPixmap(mailMenuItemIcon(item, targets), color)),
                                            mailMenuItemTitle(item, targets, m_labelId));
        action->setObjectName(QStringLiteral("mailMenu_") + QString::number(int(item)));
        connect(action, &QAction::triggered, this, [self, item, targets] {
            if (self)
                self->perform(item, targets);
        });
        if (item == Item::forward)
            m_menu->addSeparator();
    }
    m_menu->popup(globalPos);
}

void MailListScreen::perform(Item item, const QList<MailEntity> &targets)
{
    if (m_providers.isDisposed())
        return;
    MailActions actions(m_providers);
    const QList<MailEntity> messages = threadMessagesOfTargets(targets);
    const auto where = [&messages](bool (MailEntity::*test)() const, bool wanted) {
        QList<MailEntity> chosen;
        for (const MailEntity &mail : messages) {
            if ((mail.*test)() == wanted)
                chosen << mail;
        }
        return chosen;
    };
    const auto any = [&targets](bool (MailEntity::*test)() const) {
        return std::any_of(targets.begin(), targets.end(), [test](const MailEntity &mail) { return (mail.*test)(); });
    };
    switch (item) {
    case Item::reply:
    case Item::replyAll:
    case Item::forward:
        if (targets.size() == 1) {
            const MailSendPopupType type = item == Item::reply ? MailSendPopupType::reply
                                           : item == Item::replyAll ? MailSendPopupType::replyAll
                                                                    : MailSendPopupType::forward;
            answerMail(m_providers, type, targets.first());
        }
        break;
    case Item::createTask:
        if (targets.size() == 1) {
            MailTaskRequest request;
            request.mail = targets.first();
            request.title = targets.first().subject().value_or(QString());
            request.description = mailPreviewText(targets.first());
            request.tab = TabType::mail;
            openCreateTaskFromMail(m_providers, request);
        }
        break;
    case Item::read:
        if (any(&MailEntity::isUnread))
            startTask(actions.markMailsRead(where(&MailEntity::isUnread, true)), "marking mails read");
        else
            startTask(actions.markMailsUnread(targets), "marking mails unread");
        break;
    case Item::pin: {
        const bool allPinned = std::all_of(targets.begin(), targets.end(), [](const MailEntity &mail) { return mail.isPinned(); });
        if (!allPinned)
            startTask(actions.pinMails(targets), "pinning mails");
        else
            startTask(actions.unpinMails(where(&MailEntity::isPinned, true)), "unpinning mails");
        break;
    }
    case Item::archive: {
        const bool allArchived = std::all_of(targets.begin(), targets.end(), [](const MailEntity &mail) { return mail.isArchived(); });
        if (!allArchived)
            startTask(actions.archiveMails(where(&MailEntity::isArchived, false)), "archiving mails");
        else
            startTask(actions.unarchiveMails(targets), "unarchiving mails");
        break;
    }
    case Item::delete_:
        if (m_labelId == QLatin1String("DRAFT")) {
            for (const MailEntity &draft : targets) {
                if (draft.isDraft())
                    if (const auto list = m_providers.notifierIfExists(mailListControllerProvider))
                        startTask(list->discardDraft(draft), "discarding a draft");
            }
        } else if (m_labelId == QLatin1String("TRASH") || m_labelId == QLatin1String("SPAM")) {
            startTask(actions.deleteMailsForever(messages), "deleting mails for ever");
        } else {
            startTask(actions.trashMails(where(&MailEntity::isInTrash, false)), "moving mails to the trash");
        }
        break;
    case Item::spam: {
        const bool allSpam = std::all_of(targets.begin(), targets.end(), [](const MailEntity &mail) { return mail.isInSpam(); });
        if (!allSpam)
            startTask(actions.reportSpamMails(where(&MailEntity::isInSpam, false)), "reporting spam");
        else
            startTask(actions.unspamMails(where(&MailEntity::isInSpam, true)), "marking mails not spam");
        break;
    }
    case Item::untrash:
        startTask(actions.untrashMails(where(&MailEntity::isInTrash, true)), "moving mails to the inbox");
        break;
    default:
        break;
    }
    if (menuItemClosesDetails(item)) {
        clearMailSelection();
        closeMailDetails();
    }
}

bool MailListScreen::navigate(const ui::KeyEventInfo &info, bool query)
{
    if (!info.event)
        return false;
    const int key = info.event->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    const Qt::KeyboardModifiers mods = info.event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool up = key == Qt::Key_Up;
    const std::optional<QString> anchor = m_selection.isEmpty() ? openedItemId() : std::optional<QString>(m_selection.first());
    if (mods == Qt::ShiftModifier || mods == Qt::ControlModifier) {
        if (query)
            return true;
        if (!anchor)
            return true;
        const std::optional<QString> next = up ? m_view->keyBefore(*anchor) : m_view->keyAfter(*anchor);
        if (!next || *next == QLatin1String(kMultipleSelectKey))
            return true;
        toggleMailSelection({m_selection.contains(*next) ? *anchor : *next});
        return true;
    }
    if (mods != Qt::NoModifier)
        return false;
    if (query)
        return true;
    if (!m_selection.isEmpty() && anchor) {
        const std::optional<QString> next = up ? m_view->keyBefore(*anchor) : m_view->keyAfter(*anchor);
        if (next) {
            clearMailSelection();
            openMailItem(*next);
            return true;
        }
    }
    if (up)
        m_view->selectPrevious();
    else
        m_view->selectNext();
    return true;
}

bool MailListScreen::multiSelectKey(const ui::KeyEventInfo &info, bool query)
{
    if (m_selection.size() < 2 || !info.event)
        return false;
    const int key = info.event->key();
    const Qt::KeyboardModifiers mods = info.event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QString text = info.event->text();
    enum class Act { none, pinToggle, trash, read, unread, spam, pin, archive };
    Act act = Act::none;
    if (mods == Qt::ControlModifier && key == Qt::Key_P)
        act = Act::pinToggle;
    else if (mods == Qt::ControlModifier && (key == Qt::Key_Delete || key == Qt::Key_Backspace))
        act = Act::trash;
    else if (mods == Qt::ShiftModifier && key == Qt::Key_I)
        act = Act::read;
    else if (mods == Qt::ShiftModifier && key == Qt::Key_U)
        act = Act::unread;
    else if (mods == Qt::ShiftModifier && (key == Qt::Key_3 || key == Qt::Key_NumberSign))
        act = Act::trash;
    else if (mods == Qt::ShiftModifier && (key == Qt::Key_1 || key == Qt::Key_Exclam))
        act = Act::spam;
    else if (mods == Qt::NoModifier && key == Qt::Key_S)
        act = Act::pin;
    else if (mods == Qt::NoModifier && key == Qt::Key_E)
        act = Act::archive;
    else if (mods == Qt::NoModifier && text == QLatin1String("!"))
        act = Act::spam;
    if (act == Act::none)
        return false;
    if (query)
        return true;
    QList<MailEntity> selected;
    for (const MailEntity &mail : threadMessagesOfTargets(selectedMails())) {
        if (mail.messageIdOf() && m_selection.contains(*mail.messageIdOf()))
            selected << mail;
    }
    const auto where = [&selected](bool (MailEntity::*test)() const, bool wanted) {
        QList<MailEntity> chosen;
        for (const MailEntity &mail : selected) {
            if ((mail.*test)() == wanted)
                chosen << mail;
        }
        return chosen;
    };
    MailActions actions(m_providers);
    const auto closing = [this] {
        clearMailSelection();
        closeMailDetails();
    };
    switch (act) {
    case Act::pinToggle:
        if (m_labelId != QLatin1String("STARRED") && !where(&MailEntity::isPinned, false).isEmpty())
            startTask(actions.pinMails(where(&MailEntity::isPinned, false)), "pinning mails");
        else if (!where(&MailEntity::isPinned, true).isEmpty())
            startTask(actions.unpinMails(where(&MailEntity::isPinned, true)), "unpinning mails");
        break;
    case Act::trash:
        if (m_labelId != QLatin1String("TRASH") && !where(&MailEntity::isInTrash, false).isEmpty()) {
            startTask(actions.trashMails(where(&MailEntity::isInTrash, false)), "moving mails to the trash");
            closing();
        }
        break;
    case Act::read:
        if (m_labelId != QLatin1String("SENT") && !where(&MailEntity::isUnread, true).isEmpty())
            startTask(actions.markMailsRead(where(&MailEntity::isUnread, true)), "marking mails read");
        break;
    case Act::unread:
        if (m_labelId != QLatin1String("SENT") && !where(&MailEntity::isUnread, false).isEmpty())
            startTask(actions.markMailsUnread(where(&MailEntity::isUnread, false)), "marking mails unread");
        break;
    case Act::spam:
        if (m_labelId != QLatin1String("SPAM") && !where(&MailEntity::isInSpam, false).isEmpty()) {
            startTask(actions.reportSpamMails(where(&MailEntity::isInSpam, false)), "reporting spam");
            closing();
        }
        break;
    case Act::pin:
        if (m_labelId != QLatin1String("STARRED") && !where(&MailEntity::isPinned, false).isEmpty())
            startTask(actions.pinMails(where(&MailEntity::isPinned, false)), "pinning mails");
        break;
    case Act::archive:
        if (m_labelId != QLatin1String("ARCHIVE") && !where(&MailEntity::isArchived, false).isEmpty()) {
            startTask(actions.archiveMails(where(&MailEntity::isArchived, false)), "archiving mails");
            closing();
        }
        break;
    case Act::none:
        break;
    }
    return true;
}

bool MailListScreen::handleMailListKeyDown(const ui::KeyEventInfo &info, bool query)
{
    if (!info.event)
        return false;
    const Qt::KeyboardModifiers mods = info.event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (info.event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        // Escape closes what the list has open of its own: the search, else the selection.
        if (searchIsOpen()) {
            if (!query)
                closeMailSearch();
            return true;
        }
        if (m_selection.isEmpty())
            return false;
        if (!query)
            clearMailSelection();
        return true;
    }
    if (navigate(info, query))
        return true;
    return multiSelectKey(info, query);
}

bool MailListScreen::handleMailListKeyRepeat(const ui::KeyEventInfo &info, bool query)
{
    return navigate(info, query);
}

QWidget *MailListScreen::buildMultiSelectBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("mailMultiSelectBar"));
    auto *column = new QVBoxLayout(bar);
    column->addStretch();
    if (m_selection.isEmpty()) {
        column->addWidget(new ui::TextLabel(QStringLiteral("No email selected."), [] { return ui::themeTitleMediumStyle(); },
                                            ui::ThemeColor(&ui::surfaceTintColor), bar),
                          0, Qt::AlignCenter);
        column->addStretch();
        return bar;
    }
    auto *title = new QHBoxLayout;
    title->addStretch();
    title->addWidget(new ui::IconView(kSelectionGlyph, 22, ui::ThemeColor(&ui::themeOnBackgroundColor), bar));
    auto *count = new ui::TextLabel(QString::number(m_selection.size()) + QStringLiteral(" Selected"),
                                    [] { return ui::boldTextStyle(ui::themeTitleLargeStyle()); },
                                    ui::ThemeColor(&ui::themeOnBackgroundColor), bar);
    count->setObjectName(QStringLiteral("mailMultiSelectCount"));
    title->addWidget(count);
    title->addStretch();
    column->addLayout(title);
    column->addSpacing(24);

    const QList<MailEntity> selected = selectedMails();
    const auto any = [&selected](bool (MailEntity::*test)() const, bool wanted) {
        return std::any_of(selected.begin(), selected.end(), [test, wanted](const MailEntity &mail) { return (mail.*test)() == wanted; });
    };
    const auto messagesWhere = [&selected](bool (MailEntity::*test)() const, bool wanted) {
        QList<MailEntity> chosen;
        for (const MailEntity &mail : selected) {
            if ((mail.*test)() == wanted)
                chosen << threadMessagesOfTargets({mail});
        }
        return chosen;
    };
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    QPointer<MailListScreen> self(this);
    const auto addButton = [&](const QString &label, char32_t glyph, std::function<void()> action) {
        ui::QuorinButtonStyle style;
        style.padding = QMarginsF(12, 8, 12, 8);
        style.borderRadius = 6;
        style.backgroundColor = ui::ThemeColor(&ui::themeOutlineColor);
        style.cursor = Qt::PointingHandCursor;
        auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, bar);
        button->setObjectName(QStringLiteral("mailMultiSelect_") + label);
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(int(ui::px(10)));
        row->addWidget(new ui::IconView(glyph, 16, ui::ThemeColor(&ui::themeOnSurfaceColor), content));
        row->addWidget(new ui::TextLabel(label, [] { return ui::titleSmallTextStyle(); },
                                         ui::ThemeColor(&ui::themeOutlineVariantColor), content));
        button->setChild(content);
        button->onTap = std::move(action);
        buttons->addWidget(button);
    };
    const QList<MailEntity> unread = messagesWhere(&MailEntity::isUnread, true);
    QList<MailEntity> notPinned;
    for (const MailEntity &mail : selected) {
        if (!mail.isPinned())
            notPinned << mail;
    }
    const QList<MailEntity> unarchived = messagesWhere(&MailEntity::isArchived, false);
    const QList<MailEntity> untrashed = messagesWhere(&MailEntity::isInTrash, false);
    const QList<MailEntity> unspammed = messagesWhere(&MailEntity::isInSpam, false);
    const auto run = [self](std::function<QCoro::Task<>(MailActions &)> act, bool close, const char *what) {
        return [self, act, close, what] {
            if (!self || self->m_providers.isDisposed())
                return;
            MailActions actions(self->m_providers);
            startTask(act(actions), what);
            if (close) {
                self->clearMailSelection();
                self->closeMailDetails();
            }
        };
    };
    if (m_labelId != QLatin1String("SENT") && any(&MailEntity::isUnread, true))
        addButton(QStringLiteral("Mark as read"), 59565,
                  run([unread](MailActions &a) { return a.markMailsRead(unread); }, false, "marking mails read"));
    if (m_labelId != QLatin1String("STARRED") && !notPinned.isEmpty())
        addButton(QStringLiteral("Pin"), 59537, run([notPinned](MailActions &a) { return a.pinMails(notPinned); }, false, "pinning mails"));
    if (m_labelId != QLatin1String("ARCHIVE") && any(&MailEntity::isArchived, false))
        addButton(QStringLiteral("Archive"), 59500,
                  run([unarchived](MailActions &a) { return a.archiveMails(unarchived); }, true, "archiving mails"));
    if (m_labelId != QLatin1String("TRASH") && any(&MailEntity::isInTrash, false))
        addButton(QStringLiteral("Delete"), 59594,
                  run([untrashed](MailActions &a) { return a.trashMails(untrashed); }, true, "moving mails to the trash"));
    if (m_labelId != QLatin1String("SPAM") && any(&MailEntity::isInSpam, false))
        addButton(QStringLiteral("Report spam"), 59552,
                  run([unspammed](MailActions &a) { return a.reportSpamMails(unspammed); }, true, "reporting spam"));
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();
    return bar;
}

} // namespace quorin::mail_ui
