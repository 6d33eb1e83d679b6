#include "app/features/chat/ui/channel/chat_channel_view.h"

#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/start_task.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/logic/chat_send_flows.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/chat/logic/message_file_list_controller.h"
#include "app/features/chat/logic/message_list_controller.h"
#include "app/features/chat/logic/tab_chat_selection.h"
#include "app/features/chat/ui/channel/channel_history_list.h"
#include "app/features/chat/ui/channel/chat_view_support.h"
#include "app/features/chat/logic/chat_app_hooks.h"
#include "app/features/chat/data/slack_request_frame.h"
#include "app/ui/snack.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/features/chat/ui/chat_keys.h"
#include "app/features/chat/ui/channel/new_message_pill.h"
#include "app/features/chat/ui/composer/composer_draft.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/composer/upload_strip.h"
#include "app/features/chat/ui/message/chat_task_request.h"
#include "app/features/chat/ui/message/emoji_picker.h"
#include "app/features/chat/ui/thread/thread_view.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/tutorial_showcase.h"
#include "app/ui/ui_metrics.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QDateTime>
#include <QHBoxLayout>
#include <QTextDocumentFragment>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin::chat_ui {

namespace {

// The tour step about making tasks from chat, and the sample message it points at.
constexpr char kTourCreateTaskKey[] = "chatCreateTaskShowcaseKey";
constexpr char kTourConversationId[] = "C1001";
constexpr char kTourMessageTs[] = "1757159820.000717";

QString headerTitle(const MessageChannelEntity &conversation)
{
    const QString name = conversation.customName.value_or(QString());
    return isChannelConversation(conversation) ? QStringLiteral("# ") + name : name;
}

} // namespace

ChatChannelView::ChatChannelView(state::ProviderContainer &providers, TabType tab, MessageChannelEntity conversation,
                                 QWidget *parent, std::optional<QuickViewHost> host)
    : QWidget(parent), m_providers(providers), m_lifetime(providers.lifetime()), m_tab(tab),
      m_conversation(std::move(conversation)), m_host(std::move(host))
{
    setObjectName(QStringLiteral("chatChannelView"));
    m_openedLastRead = m_conversation.slackChannel ? m_conversation.slackChannel->lastRead : std::nullopt;
    m_openedUnread = channelHasUnread(m_conversation);
    m_cache = providers.read(chatWorkspaceCacheProvider);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_main = new QWidget(this);
    auto *column = new QVBoxLayout(m_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new QLabel(headerTitle(m_conversation), m_main);
    m_title->setObjectName(QStringLiteral("chatChannelTitle"));
    if (m_host) {
        // The quick view's close control stands before the title, the host's actions after it.
        ui::HeaderAction close;
        close.key = QStringLiteral("chat_quick_view_close");
        close.icon = 0xE81F;
        close.onTap = [this] {
            if (m_host->close)
                m_host->close();
        };
        ui::QuorinButtonTooltip closeTip;
        closeTip.tab = int(m_tab);
        ui::QuorinButtonTooltipItem closeLine({ui::LogicalKey::escape}, QStringLiteral("Close"));
        closeLine.ignoreWhen = [this](const ui::KeyEventInfo &info) { return hostTakes(info); };
        closeTip.items << closeLine;
        close.options = closeTip;
        auto *closeHeader = new ui::PanelHeader(QString(), {close}, {}, std::nullopt, m_main);
        QList<ui::HeaderAction> actions = m_host->headerActions;
        if (m_host->linkedMessage && !m_host->hideOpenActions) {
            ui::HeaderAction inChatTab;
            inChatTab.key = QStringLiteral("chat_quick_view_open_tab");
            inChatTab.icon = 0xE830;
            inChatTab.onTap = [this] { openLinkedMessageInChatTab(); };
            ui::QuorinButtonTooltip chatTabTip;
            chatTabTip.title = QStringLiteral("Open in chat tab");
            chatTabTip.keepCase = true;
            inChatTab.options = chatTabTip;
            ui::HeaderAction inSlack;
            inSlack.key = QStringLiteral("chat_quick_view_open_slack");
            inSlack.imageAsset = QStringLiteral("assets/logos/logo_slack.png");
            inSlack.onTap = [this] { openLinkedMessageInSlack(); };
            ui::QuorinButtonTooltip slackTip;
            slackTip.title = QStringLiteral("Open in Slack");
            slackTip.keepCase = true;
            inSlack.options = slackTip;
            actions << inChatTab << inSlack;
        }
        m_hostHeader = new ui::PanelHeader(QString(), {}, actions, std::nullopt, m_main);
        m_hostHeader->setObjectName(QStringLiteral("chatQuickViewActions"));
        auto *headerRow = new QHBoxLayout;
        headerRow->setContentsMargins(0, 0, 0, 0);
        headerRow->setSpacing(0);
        for (ui::PanelHeader *part : {closeHeader, m_hostHeader}) {
            part->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            headerRow->addWidget(part, 0, Qt::AlignVCenter);
        }
        headerRow->insertWidget(1, m_title, 1, Qt::AlignVCenter);
        column->addLayout(headerRow);
    } else {
        column->addWidget(m_title);
    }
    m_history = new ChannelHistoryList(m_main);
    column->addWidget(m_history, 1);
    m_composer = new MessageComposer(QStringLiteral("Message ") + headerTitle(m_conversation), m_main);
    column->addWidget(m_composer);
    row->addWidget(m_main, 1);
    ui::onStyleChanged(this, [this] {
        QFont font = ui::boldTextStyle(ui::themeTitleMediumStyle()).font();
        m_title->setFont(font);
        m_title->setContentsMargins(static_cast<int>(ui::px(16)), static_cast<int>(ui::px(10)), 0,
                                    static_cast<int>(ui::px(10)));
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, ui::themeOnSurfaceColor());
        m_title->setPalette(palette);
        QPalette own = this->palette();
        own.setColor(QPalette::Window, ui::themeSurfaceColor());
        setPalette(own);
        setAutoFillBackground(true);
    });

    HistoryContext context;
    context.conversation = m_conversation;
    context.conversations = knownConversations(providers);
    context.cache = m_cache;
    context.credentials = workspaceCredentials(providers, m_conversation.teamId);
    m_history->setContext(context);

    m_pill = new NewMessagePill([this] { m_history->scrollToNewest(); }, m_history);

    m_composer->mentionSource = [this](const QString &query) {
        return m_cache ? mentionCandidates(*m_cache, m_conversation, query, knownConversations(m_providers))
                       : QList<MentionCandidate>();
    };
    m_composer->onSend = [this](const QString &html) { send(html); };
    m_composer->onEscape = [this] { cancelEditing(); };
    m_composer->onCancelEdit = [this] { cancelEditing(); };
    m_composer->setTab(int(m_tab));
    keepLoadedMentions(m_composer, m_providers, m_cache);
    m_composer->onEmojiPickerOpening = [this](EmojiPicker &picker) {
        if (state::ProviderContainer::isLive(m_lifetime, m_providers))
            fillEmojiPicker(picker, m_providers, m_conversation.teamId, m_history);
    };
    m_editing.emplace(m_composer);
    m_pendingDeletes = new PendingDeletes(
        [this](const MessageEntity &message) {
            if (state::ProviderContainer::isLive(m_lifetime, m_providers))
                startTask(deleteChatMessage(m_providers, m_tab, message), "deleting a chat message");
        },
        [this] { rebuildHistory(); }, this);
    m_pendingDeletes->keepAbove(m_composer);
    m_draft = new ComposerDraft(providers, draftKeyOf(m_conversation), m_composer);

    connect(m_history, &ChannelHistoryList::reactionClicked, this, &ChatChannelView::toggleReaction);
    connect(m_history, &ChannelHistoryList::reactionPickerRequested, this, &ChatChannelView::pickReaction);
    connect(m_history, &ChannelHistoryList::threadRequested, this, &ChatChannelView::openThread);
    connect(m_history, &ChannelHistoryList::taskRequested, this, &ChatChannelView::createTask);
    connect(m_history, &ChannelHistoryList::editRequested, this, &ChatChannelView::startEditingMessage);
    connect(m_history, &ChannelHistoryList::deleteRequested, this, &ChatChannelView::askDelete);
    connect(m_history, &ChannelHistoryList::linkActivated, this, [](const QUrl &url) { QDesktopServices::openUrl(url); });
    connect(m_history, &ChannelHistoryList::offsetChanged, this, [this](int) {
        if (m_history->isAtNewestEnd())
            m_pill->setCount(0);
        markReadIfSeen();
    });
    connect(m_history, &ChannelHistoryList::nearOldestEnd, this, [this] {
        if (const std::shared_ptr<MessageListController> shown = list())
            startTask(shown->loadMoreMessages(), "loading an older page of messages");
    });

    // Ctrl+Up in the composer selects the newest message; the arrow keys then move the
    // selection, Escape drops it, and Tab, or Ctrl+Down on the newest, goes back to typing.
    m_composer->onSelectLatestMessage = [this] {
        const QString newest = m_history->newestMessageTs();
        if (newest.isEmpty())
            return;
        m_history->selectMessage(newest);
        m_history->setFocus(Qt::ShortcutFocusReason);
    };
    // The hovered or selected message's keys: Ctrl+S reacts, Ctrl+T makes a task of it
    // and Ctrl+E edits one's own, also while typing (the unsent text is put aside);
    // Ctrl+A opens its thread and Ctrl+D deletes one's own (with its Undo), only while no
    // text is typed.
    auto *typingKeys = new ui::TabKeyEventScope(this);
    typingKeys->tab = int(m_tab);
    typingKeys->whileEditing = true;
    typingKeys->onKeyDown = [this](const ui::KeyEventInfo &info) {
        if (hostTakes(info))
            return false;
        const std::optional<MessageEntity> hovered = m_history->hoveredMessage();
        if (!hovered)
            return false;
        const QString ts = hovered->slackMessage.ts.value_or(QString());
        if (isPress(info, letterKey('s'), Qt::ControlModifier)) {
            QRect at = m_history->hoverActionRect(ts, QString::fromLatin1(ChannelHistoryList::kActionReact));
            if (at.isEmpty())
                at = m_history->messageRect(ts);
            pickReaction(*hovered, m_history->viewport()->mapToGlobal(at.center()));
            return true;
        }
        if (isPress(info, letterKey('t'), Qt::ControlModifier)) {
            QRect at = m_history->hoverActionRect(ts, QString::fromLatin1(ChannelHistoryList::kActionTask));
            if (at.isEmpty())
                at = m_history->messageRect(ts);
            createTask(*hovered, at);
            return true;
        }
        if (isPress(info, letterKey('e'), Qt::ControlModifier) && isOwn(*hovered)) {
            startEditingMessage(*hovered);
            return true;
        }
        return false;
    };
    auto *listKeys = new ui::TabKeyEventScope(this);
    listKeys->tab = int(m_tab);
    listKeys->onKeyDown = [this](const ui::KeyEventInfo &info) {
        if (hostTakes(info))
            return false;
        // An open thread has the selection and Tab keys (and its Escape closes it).
        if (!m_thread && !m_history->selectedTs().isEmpty()) {
            const bool newest = m_history->selectedTs() == m_history->newestMessageTs();
            if (isPress(info, ui::LogicalKey::arrowUp) && moveSelection(1))
                return true;
            if (isPress(info, ui::LogicalKey::arrowDown) && moveSelection(-1))
                return true;
            if (isPress(info, ui::LogicalKey::arrowDown, Qt::ControlModifier) && newest) {
                m_history->selectMessage(QString());
                m_composer->focusEditor();
                return true;
            }
            if (isPress(info, ui::LogicalKey::escape)) {
                m_history->selectMessage(QString());
                return true;
            }
        }
        if (!m_thread && isPress(info, ui::LogicalKey::tab)) {
            m_composer->focusEditor();
            return true;
        }
        const std::optional<MessageEntity> hovered = m_history->hoveredMessage();
        if (!hovered)
            return false;
        if (isPress(info, letterKey('a'), Qt::ControlModifier)) {
            openThread(*hovered);
            return true;
        }
        if (isPress(info, letterKey('d'), Qt::ControlModifier) && isOwn(*hovered)) {
            askDelete(*hovered);
            return true;
        }
        return false;
    };

    m_subscriptions.push_back(providers.listen(messageListControllerProvider(m_tab), [this](const auto *, const auto &) {
        rebuildHistory();
        followRateLimit();
    }));
    // The load's end can come after its page: the start header shows once it is known
    // that nothing older is left.
    m_loadedSubscription.emplace(messageListLoadedNotifier().listen([this] { rebuildHistory(); }));
    m_loadEndSubscription.emplace(messageListLoadingNotifier().listen([this] { rebuildHistory(); }));
    setAcceptDrops(true);
    bindComposerFiles(m_composer, [this] { return fileList(); }, "attaching a file");
    m_subscriptions.push_back(providers.listen(messageFileListControllerProvider(m_tab), [this](const auto *, const auto &files) {
        m_composer->uploadStrip()->setFiles(files);
    }));
    if (const auto files = fileList())
        m_composer->uploadStrip()->setFiles(files->files());
    if (providers.exists(messageChannelListControllerProvider)) {
        m_subscriptions.push_back(providers.listen(messageChannelListControllerProvider, [this](const auto *, const auto &) {
            HistoryContext next;
            next.conversation = m_conversation;
            next.conversations = knownConversations(m_providers);
            next.cache = m_cache;
            next.credentials = workspaceCredentials(m_providers, m_conversation.teamId);
            m_history->setContext(next);
        }));
    }
    rebuildHistory();
    m_tourSubscription.emplace(shellNotifiers().currentShowcaseKey.listen([this] { followTourStep(); }));
    QTimer::singleShot(0, this, [this] { followTourStep(); });
    if (QWidget *top = window())
        top->installEventFilter(this);
    m_history->installEventFilter(this);
    if (!m_host)
        m_composer->focusEditor();
}

bool ChatChannelView::hostTakes(const ui::KeyEventInfo &info) const
{
    return m_host && m_host->keyProbe && m_host->keyProbe(info);
}

ChatChannelView::~ChatChannelView()
{
    m_tourSubscription.reset();
    m_loadingSubscription.reset();
    m_loadedSubscription.reset();
    m_loadEndSubscription.reset();
    // What was deleted with its Undo still offered goes now.
    m_pendingDeletes->flush();
    m_subscriptions.clear();
}

std::shared_ptr<MessageListController> ChatChannelView::list() const
{
    if (!state::ProviderContainer::isLive(m_lifetime, m_providers))
        return nullptr;
    return m_providers.notifierIfExists(messageListControllerProvider(m_tab));
}

void ChatChannelView::followRateLimit()
{
    const std::shared_ptr<MessageListController> shown = list();
    const MessageFetchResultEntity *page = shown ? shown->page() : nullptr;
    if (!page)
        return;
    if (!page->isRateLimited.value_or(false)) {
        m_rateLimitAttempts = 0;
        m_rateLimitTold = false;
        return;
    }
    // Slack asked to wait: the person is told once, and the page is asked for again after
    // the wait Slack's limit allows (longer each time), as often as the requests retry.
    if (!m_rateLimitTold) {
        m_rateLimitTold = true;
        ui::showSnack(ui::Snack{ui::TextSpan::plain(QStringLiteral("Slack API limit reached. Try again later")), {}});
    }
    const SlackApiSettings settings = slackApiSettings();
    if (m_rateLimitRetry || m_rateLimitAttempts >= settings.maxRetries)
        return;
    const int waitMs = std::min(settings.retryCapMs, settings.retryBaseMs << std::min(m_rateLimitAttempts, 20));
    ++m_rateLimitAttempts;
    m_rateLimitRetry = true;
    QTimer::singleShot(waitMs, this, [this] {
        m_rateLimitRetry = false;
        if (const std::shared_ptr<MessageListController> again = list())
            startTask(again->loadMessages(), "loading the history again after Slack's limit");
    });
}

void ChatChannelView::rebuildHistory()
{
    const std::shared_ptr<MessageListController> shown = list();
    if (!shown)
        return;
    const MessageFetchResultEntity *page = shown->page();
    QList<MessageEntity> messages = page ? page->messages : QList<MessageEntity>();
    messages.removeIf([&](const MessageEntity &message) { return m_pendingDeletes->hides(message); });
    const bool atStart = page && !page->hasMore && messageListLoadedNotifier().value() == true
                         && messageListLoadingNotifier().value() != true;
    QList<HistoryEntry> entries =
        historyEntries(messages, *m_cache, !page, atStart, m_openedLastRead, m_openedUnread);
    for (HistoryEntry &entry : entries)
        entry.highlighted = m_composer->editingTs && entry.message.slackMessage.ts == m_composer->editingTs;
    // Messages of others that arrive while the user reads older ones show on the pill.
    const QString newest = messages.isEmpty() ? QString() : messages.first().slackMessage.ts.value_or(QString());
    if (!m_newestTs.isEmpty() && !newest.isEmpty() && newest != m_newestTs && !m_history->isAtNewestEnd()) {
        int arrived = 0;
        for (const MessageEntity &message : messages) {
            if (message.slackMessage.ts == m_newestTs)
                break;
            if (message.slackMessage.user != m_conversation.meId)
                ++arrived;
        }
        if (arrived > 0) {
            m_pill->setCount(m_pill->count() + arrived);
            placePill();
        }
    }
    if (!newest.isEmpty())
        m_newestTs = newest;
    m_history->setEntries(std::move(entries));
    placePill();
    continueJump();
    markReadIfSeen();
    showTourMessage();
}

void ChatChannelView::followTourStep()
{
    m_tourMessagePending = shellNotifiers().currentShowcaseKey.value() == QLatin1String(kTourCreateTaskKey)
                           && m_conversation.slackChannel && m_conversation.slackChannel->id == QLatin1String(kTourConversationId);
    showTourMessage();
}

void ChatChannelView::showTourMessage()
{
    const QString ts = QString::fromLatin1(kTourMessageTs);
    const QList<HistoryEntry> &entries = m_history->entries();
    if (!m_tourMessagePending || std::none_of(entries.begin(), entries.end(), [&ts](const HistoryEntry &entry) {
            return entry.kind == HistoryEntry::Kind::message && entry.message.slackMessage.ts == ts;
        }))
        return;
    m_tourMessagePending = false;
    m_history->selectMessage(ts);
    // Only the sample workspace has the message; the step points at its actions.
    if (signedInNotifier().value())
        return;
    ui::ShowcaseStep step;
    step.radius = 6;
    step.area = [history = QPointer<ChannelHistoryList>(m_history), ts]() -> QRect {
        QRect bar;
        if (!history)
            return bar;
        for (const char *action : {ChannelHistoryList::kActionReact, ChannelHistoryList::kActionThread,
                                   ChannelHistoryList::kActionTask, ChannelHistoryList::kActionEdit,
                                   ChannelHistoryList::kActionDelete})
            bar |= history->hoverActionRect(ts, QLatin1String(action));
        return bar.intersected(history->viewport()->rect());
    };
    ui::attachTutorialShowcase(m_history->viewport(), QString::fromLatin1(kTourCreateTaskKey), step);
}

void ChatChannelView::jumpTo(Jump jump, std::function<void()> onDone)
{
    m_jump = std::move(jump);
    m_jumpDone = std::move(onDone);
    m_jumpLoadAsked = false;
    // A load's end may come after its page: the jump looks again then.
    if (!m_loadingSubscription)
        m_loadingSubscription.emplace(messageListLoadingNotifier().listen([this] { continueJump(); }));
    continueJump();
}

void ChatChannelView::continueJump()
{
    if (!m_jump)
        return;
    const std::shared_ptr<MessageListController> shown = list();
    if (!shown || !shown->page() || messageListLoadingNotifier().value() == true)
        return;
    if (!m_history->isVisible() || m_history->viewport()->height() <= 0)
        return;
    const Jump jump = *m_jump;
    const QString target = jump.threadTs.isEmpty() ? jump.messageTs : jump.threadTs;
    std::optional<MessageEntity> found;
    for (const MessageEntity &message : shown->messages()) {
        if (message.slackMessage.ts == target)
            found = message;
    }
    if (!found && !m_jumpLoadAsked) {
        // One load of the page around the message; its answer comes back here.
        m_jumpLoadAsked = true;
        startTask(shown->loadMessage(target), "loading the page of a requested message");
        return;
    }
    m_jump.reset();
    const std::function<void()> done = std::exchange(m_jumpDone, {});
    if (found) {
        m_history->scrollToMessage(target);
        if (!jump.threadTs.isEmpty()) {
            openThread(*found);
            if (m_thread)
                m_thread->scrollToReply(jump.messageTs);
        }
    }
    if (done)
        done();
}

void ChatChannelView::placePill()
{
    m_pill->resize(m_pill->sizeHint());
    m_pill->move((m_history->width() - m_pill->width()) / 2, m_history->height() - m_pill->height() - static_cast<int>(ui::px(12)));
    m_pill->raise();
}

void ChatChannelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePill();
}

bool ChatChannelView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::ActivationChange)
        markReadIfSeen();
    if (watched == m_history && event->type() == QEvent::Resize)
        placePill();
    // A jump asked for while the tab was hidden is made once the history is on screen.
    if (watched == m_history && m_jump && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        QTimer::singleShot(0, this, [this] { continueJump(); });
    return QWidget::eventFilter(watched, event);
}

bool ChatChannelView::moveSelection(int steps)
{
    const QString next = m_history->messageTsBeside(m_history->selectedTs(), steps);
    if (next.isEmpty())
        return false;
    m_history->selectMessage(next);
    return true;
}

void ChatChannelView::createTask(const MessageEntity &message, const QRect &anchor)
{
    if (m_cache && state::ProviderContainer::isLive(m_lifetime, m_providers))
        openChatTaskPopup(m_providers, m_tab, message, m_conversation, *m_cache, m_history->viewport(), anchor);
}

void ChatChannelView::markReadIfSeen()
{
    // Read only what the user can see: this view on screen in an active window, the
    // history at its newest end.
    if (m_newestTs.isEmpty() || !isVisible() || !window()->isActiveWindow() || !m_history->isAtNewestEnd())
        return;
    if (!state::ProviderContainer::isLive(m_lifetime, m_providers)
        || !m_providers.exists(messageChannelListControllerProvider))
        return;
    const std::shared_ptr<MessageChannelListController> channels = m_providers.notifier(messageChannelListControllerProvider);
    const std::optional<MessageChannelEntity> current = channels->findChannel(m_conversation.slackChannel->id.value_or(QString()));
    if (!current || !current->slackChannel)
        return;
    if (current->slackChannel->lastRead == m_newestTs && !channelHasUnread(*current))
        return;
    startTask(channels->setReadCursor(current->slackChannel->id.value_or(QString()), m_newestTs), "marking a conversation read");
}

std::shared_ptr<MessageFileListController> ChatChannelView::fileList() const
{
    if (!state::ProviderContainer::isLive(m_lifetime, m_providers))
        return nullptr;
    return m_providers.notifier(messageFileListControllerProvider(m_tab));
}

void ChatChannelView::dragEnterEvent(QDragEnterEvent *event)
{
    acceptFileDrag(event);
}

void ChatChannelView::dropEvent(QDropEvent *event)
{
    // Dropped files join the conversation's composer, one after another.
    attachDroppedFiles(event, m_composer->onAttach);
}

void ChatChannelView::send(const QString &html)
{
    const auto files = fileList();
    if (files && files->hasUploadingFiles()) {
        // Nothing goes while a file is still on its way; the text stays.
        m_composer->setHtml(html);
        showUploadWaitSnack();
        return;
    }
    if (files && files->hasUploadedFiles() && !m_composer->editingTs) {
        OutgoingChatMessage outgoing{m_conversation, html};
        MentionSources sources = mentionSources(m_providers, *m_cache, *m_composer);
        outgoing.channels = std::move(sources.channels);
        outgoing.groups = std::move(sources.groups);
        outgoing.members = std::move(sources.members);
        m_draft->sent();
        m_history->scrollToNewest();
        QPointer<ChatChannelView> self(this);
        startTask<bool>(this, shareChatFiles(m_providers, m_tab, outgoing), "sharing files", [self, outgoing](bool shared) {
            if (!self || shared)
                return;
            self->m_composer->setHtml(outgoing.html);
            self->m_composer->flashSendFailed();
        });
        return;
    }
    if (html.isEmpty() || QTextDocumentFragment::fromHtml(html).toPlainText().trimmed().isEmpty())
        return;
    OutgoingChatMessage outgoing{m_conversation, html};
    outgoing.editedTs = m_composer->editingTs;
    MentionSources sources = mentionSources(m_providers, *m_cache, *m_composer);
    outgoing.channels = std::move(sources.channels);
    outgoing.groups = std::move(sources.groups);
    outgoing.members = std::move(sources.members);
    m_draft->sent();
    m_editing->sent();
    if (!state::ProviderContainer::isLive(m_lifetime, m_providers))
        return;
    m_history->scrollToNewest();
    QPointer<ChatChannelView> self(this);
    startTask<std::optional<MessageEntity>>(
        this, sendChatMessage(m_providers, m_tab, outgoing), "sending a chat message",
        [self, outgoing](std::optional<MessageEntity> sent) {
            if (!self || sent)
                return;
            // Nothing went: the text comes back to the composer.
            self->m_editing->failed(outgoing.html, outgoing.editedTs);
            self->m_composer->flashSendFailed();
            self->rebuildHistory();
        });
    rebuildHistory();
}

void ChatChannelView::toggleReaction(const MessageEntity &message, const QString &name)
{
    const bool mine = reactedBy(message, name, m_conversation.meId);
    if (!state::ProviderContainer::isLive(m_lifetime, m_providers))
        return;
    startTask(reactToChatMessage(m_providers, m_tab, name, message, m_conversation.meId, !mine), "reacting to a message");
}

void ChatChannelView::openLinkedMessageInChatTab()
{
    if (!m_host || !m_host->linkedMessage)
        return;
    const QuickViewHost::LinkedChatMessage &linked = *m_host->linkedMessage;
    const bool live = state::ProviderContainer::isLive(m_lifetime, m_providers);
    const std::shared_ptr<ChatAppHooks> hooks = live ? m_providers.read(chatAppHooksProvider) : nullptr;
    if (hooks && hooks->trackEvent)
        hooks->trackEvent(QStringLiteral("inbox_slack_go_tab"));
    // The messages tab takes the request (no "isHome"): it opens the conversation at the
    // message, and a reply in its thread.
    const QMap<QString, QString> payload{{QStringLiteral("type"), QStringLiteral("slack")},
                                         {QStringLiteral("channelId"), linked.channelId},
                                         {QStringLiteral("messageId"), linked.messageId},
                                         {QStringLiteral("threadId"), linked.threadId}};
    shellNotifiers().pendingNotificationRoute.setValue(payload);
    if (hooks && hooks->storeNotificationPayload)
        hooks->storeNotificationPayload(payload);
    if (m_host->close)
        m_host->close();
}

void ChatChannelView::openLinkedMessageInSlack()
{
    if (!m_host || !m_host->linkedMessage)
        return;
    const QuickViewHost::LinkedChatMessage &linked = *m_host->linkedMessage;
    if (linked.link && !linked.link->isEmpty())
        QDesktopServices::openUrl(QUrl(*linked.link));
    if (!state::ProviderContainer::isLive(m_lifetime, m_providers))
        return;
    const std::shared_ptr<ChatAppHooks> hooks = m_providers.read(chatAppHooksProvider);
    if (hooks->recordMessageUserAction)
        hooks->recordMessageUserAction(linked.teamId);
    if (hooks->trackEvent)
        hooks->trackEvent(QStringLiteral("inbox_Slack_app_open"));
}

void ChatChannelView::pickReaction(const MessageEntity &message, const QPoint &globalPos)
{
    if (!m_reactionPicker)
        m_reactionPicker = new EmojiPicker(window());
    m_reactionPicker->onChosen = [this, message](const PickedEmoji &picked) {
        // Picking a reaction the user already gave leaves it in place.
        if (!picked.name.isEmpty() && !reactedBy(message, picked.name, m_conversation.meId))
            toggleReaction(message, picked.name);
    };
    fillEmojiPicker(*m_reactionPicker, m_providers, m_conversation.teamId, m_history);
    m_reactionPicker->openAt(globalPos);
}

bool ChatChannelView::isOwn(const MessageEntity &message) const
{
    return !m_conversation.meId.isEmpty() && message.slackMessage.user == m_conversation.meId;
}

void ChatChannelView::askDelete(const MessageEntity &message)
{
    m_pendingDeletes->ask(message);
}

void ChatChannelView::startEditingMessage(const MessageEntity &message)
{
    if (!message.slackMessage.ts)
        return;
    m_editing->start(message, m_conversation, knownConversations(m_providers), *m_cache);
    m_composer->focusEditor();
    rebuildHistory();
}

void ChatChannelView::cancelEditing()
{
    if (m_editing->cancel())
        rebuildHistory();
}

void ChatChannelView::openThread(const MessageEntity &parent)
{
    if (!parent.slackMessage.ts || !state::ProviderContainer::isLive(m_lifetime, m_providers))
        return;
    const auto selections = m_providers.notifier(tabChatSelectionProvider);
    TabChatSelection selection{m_conversation};
    if (const std::optional<TabChatSelection> current = selections->selection(m_tab))
        selection = *current;
    selection.threadTs = parent.slackMessage.ts;
    selection.messageTs.reset();
    selections->select(m_tab, selection);
    delete m_thread;
    m_thread = new ThreadView(m_providers, m_tab, m_conversation, parent, this);
    m_thread->onClose = [this] { closeThread(); };
    m_thread->hostSelectedTs = [this] { return m_history->selectedTs(); };
    m_thread->clearHostSelection = [this] { m_history->selectMessage(QString()); };
    static_cast<QHBoxLayout *>(layout())->addWidget(m_thread);
    m_thread->show();
    m_thread->composer()->focusEditor();
}

void ChatChannelView::closeThread()
{
    if (!m_thread)
        return;
    m_thread->hide();
    m_thread->deleteLater();
    m_thread = nullptr;
    if (!state::ProviderContainer::isLive(m_lifetime, m_providers))
        return;
    const auto selections = m_providers.notifier(tabChatSelectionProvider);
    if (std::optional<TabChatSelection> current = selections->selection(m_tab)) {
        current->threadTs.reset();
        selections->select(m_tab, *current);
    }
}

} // namespace quorin::chat_ui
