#include "app/features/chat/ui/thread/thread_view.h"

#include "app/core/start_task.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/logic/chat_send_flows.h"
#include "app/features/chat/logic/message_file_list_controller.h"
#include "app/features/chat/logic/message_list_controller.h"
#include "app/features/chat/logic/message_reply_list_controller.h"
#include "app/features/chat/ui/channel/channel_history_list.h"
#include "app/features/chat/ui/channel/chat_view_support.h"
#include "app/features/chat/ui/channel/new_message_pill.h"
#include "app/features/chat/ui/chat_button.h"
#include "app/features/chat/ui/chat_keys.h"
#include "app/features/chat/ui/composer/composer_draft.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/composer/upload_strip.h"
#include "app/features/chat/ui/message/emoji_picker.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin::chat_ui {

namespace {

// How many keys are held, Escape left out.
int heldKeys()
{
    const QSet<ui::LogicalKey> &held = ui::KeyRouter::instance().pressedKeys();
    return int(held.size()) - (held.contains(ui::LogicalKey::escape) ? 1 : 0);
}

} // namespace

ThreadView::ThreadView(state::ProviderContainer &providers, TabType tab, MessageChannelEntity conversation,
                       MessageEntity parent, QWidget *parent_)
    : QWidget(parent_), m_providers(providers), m_lifetime(providers.lifetime()), m_tab(tab),
      m_conversation(std::move(conversation)), m_parent(std::move(parent))
{
    setObjectName(QStringLiteral("chatThreadView"));
    m_cache = providers.read(chatWorkspaceCacheProvider);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Thread"), this);
    header->addWidget(title);
    header->addStretch();
    m_close = new ChatButton(QStringLiteral("✕"), QStringLiteral("Close (Esc)"), [this] {
        if (onClose)
            onClose();
    }, this);
    header->addWidget(m_close);
    column->addLayout(header);
    // The replies' keys while no text is typed; then Escape closes the thread (the
    // composer's own Escape does it while it has the keys).
    auto *keys = new ui::TabKeyEventScope(this);
    keys->tab = int(m_tab);
    keys->onKeyDown = [this](const ui::KeyEventInfo &info) {
        // Ctrl+D deletes the hovered reply of one's own (with its Undo), only while no text
        // is typed.
        if (isPress(info, letterKey('d'), Qt::ControlModifier)) {
            const std::optional<MessageEntity> hovered = m_replies->hoveredMessage();
            if (hovered && isOwnReply(*hovered)) {
                m_pendingDeletes->ask(*hovered);
                return true;
            }
        }
        if (replyKey(info))
            return true;
        if (!isPress(info, ui::LogicalKey::escape) || !onClose)
            return false;
        onClose();
        return true;
    };
    // Held arrows walk on without scrolling further than the selection needs.
    keys->onKeyRepeat = [this](const ui::KeyEventInfo &info) {
        const int steps = info.key == ui::LogicalKey::arrowDown ? 1 : info.key == ui::LogicalKey::arrowUp ? -1 : 0;
        if (steps == 0 || heldKeys() != 1)
            return false;
        const QString next = replyBeside(steps);
        if (next.isEmpty())
            return false;
        selectReply(next);
        return true;
    };
    // The hovered or selected reply's keys, also while typing: Ctrl+S reacts, Ctrl+T makes
    // a task of it, Ctrl+E edits one's own (the unsent text is put aside).
    auto *typingKeys = new ui::TabKeyEventScope(this);
    typingKeys->tab = int(m_tab);
    typingKeys->whileEditing = true;
    typingKeys->onKeyDown = [this](const ui::KeyEventInfo &info) {
        const std::optional<MessageEntity> hovered = m_replies->hoveredMessage();
        if (!hovered)
            return false;
        const QString ts = hovered->slackMessage.ts.value_or(QString());
        const auto anchorOf = [&](const char *action) {
            const QRect at = m_replies->hoverActionRect(ts, QString::fromLatin1(action));
            return at.isEmpty() ? m_replies->messageRect(ts) : at;
        };
        if (isPress(info, letterKey('s'), Qt::ControlModifier)) {
            pickReaction(*hovered, m_replies->viewport()->mapToGlobal(anchorOf(ChannelHistoryList::kActionReact).center()));
            return true;
        }
        if (isPress(info, letterKey('t'), Qt::ControlModifier)) {
            if (m_cache && state::ProviderContainer::isLive(m_lifetime, m_providers))
                openChatTaskPopup(m_providers, m_tab, *hovered, m_conversation, *m_cache, m_replies->viewport(),
                                  anchorOf(ChannelHistoryList::kActionTask));
            return true;
        }
        if (isPress(info, letterKey('e'), Qt::ControlModifier) && isOwnReply(*hovered)) {
            startEditingReply(*hovered);
            return true;
        }
        return false;
    };
    m_replies = new ChannelHistoryList(this);
    column->addWidget(m_replies, 1);
    m_composer = new MessageComposer(QStringLiteral("Reply..."), this);
    column->addWidget(m_composer);
    ui::onStyleChanged(this, [this, title, header] {
        setFixedWidth(static_cast<int>(ui::px(340)));
        title->setFont(ui::boldTextStyle(ui::themeTitleMediumStyle()).font());
        header->setContentsMargins(static_cast<int>(ui::px(16)), static_cast<int>(ui::px(8)), static_cast<int>(ui::px(8)),
                                   static_cast<int>(ui::px(8)));
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, ui::themeSurfaceColor());
        palette.setColor(QPalette::WindowText, ui::themeOnSurfaceColor());
        setPalette(palette);
        setAutoFillBackground(true);
    });
    HistoryContext context;
    context.conversation = m_conversation;
    context.conversations = knownConversations(providers);
    context.cache = m_cache;
    context.credentials = workspaceCredentials(providers, m_conversation.teamId);
    context.showsReplies = false;
    m_replies->setContext(context);
    m_editing.emplace(m_composer);
    m_pendingDeletes = new PendingDeletes(
        [this](const MessageEntity &reply) {
            if (state::ProviderContainer::isLive(m_lifetime, m_providers))
                startTask(deleteReplyInTabs(m_providers, m_tab, reply), "deleting a reply");
        },
        [this] { rebuild(); }, this);
    m_pendingDeletes->keepAbove(m_composer);
    connect(m_replies, &ChannelHistoryList::editRequested, this, [this](const MessageEntity &message) {
        if (isOwnReply(message))
            startEditingReply(message);
    });
    connect(m_replies, &ChannelHistoryList::deleteRequested, this, [this](const MessageEntity &message) {
        if (isOwnReply(message))
            m_pendingDeletes->ask(message);
    });
    m_pill = new NewMessagePill([this] { m_replies->scrollToNewest(); }, m_replies);
    connect(m_replies, &ChannelHistoryList::offsetChanged, this, [this](int) {
        if (m_replies->isAtNewestEnd())
            m_pill->setCount(0);
    });
    connect(m_replies, &ChannelHistoryList::reactionClicked, this, [this](const MessageEntity &message, const QString &name) {
        const std::shared_ptr<MessageReplyListController> shown = list();
        if (!shown)
            return;
        const bool mine = reactedBy(message, name, m_conversation.meId);
        startTask(reactToChatReply(m_providers, shown, name, message, m_conversation.meId, !mine), "reacting to a reply");
    });
    m_composer->mentionSource = [this](const QString &query) {
        return m_cache ? mentionCandidates(*m_cache, m_conversation, query, knownConversations(m_providers))
                       : QList<MentionCandidate>();
    };
    m_composer->onSend = [this](const QString &html) { send(html); };
    // Ctrl+Up while typing: the last reply is selected and the arrows take over.
    m_composer->onSelectLatestMessage = [this] {
        const QString newest = m_replies->newestMessageTs();
        if (newest.isEmpty() || newest == m_parent.slackMessage.ts)
            return;
        selectReply(newest);
        m_replies->setFocus(Qt::ShortcutFocusReason);
    };
    connect(m_replies, &ChannelHistoryList::reactionPickerRequested, this, &ThreadView::pickReaction);
    connect(m_replies, &ChannelHistoryList::taskRequested, this, [this](const MessageEntity &message, const QRect &anchor) {
        if (m_cache && state::ProviderContainer::isLive(m_lifetime, m_providers))
            openChatTaskPopup(m_providers, m_tab, message, m_conversation, *m_cache, m_replies->viewport(), anchor);
    });
    // Escape leaves an edit; without one it closes the thread.
    m_composer->onEscape = [this] {
        if (m_editing->cancel())
            rebuild();
        else if (onClose)
            onClose();
    };
    m_composer->onCancelEdit = [this] {
        if (m_editing->cancel())
            rebuild();
    };
    m_composer->setTab(int(m_tab));
    keepLoadedMentions(m_composer, m_providers, m_cache);
    m_composer->onEmojiPickerOpening = [this](EmojiPicker &picker) {
        if (state::ProviderContainer::isLive(m_lifetime, m_providers))
            fillEmojiPicker(picker, m_providers, m_conversation.teamId, m_replies);
    };
    m_draft = new ComposerDraft(providers, draftKeyOf(m_conversation, m_parent.slackMessage.ts),
                                m_composer);
    m_subscriptions.push_back(providers.listen(messageReplyListControllerProvider(m_tab),
                                               [this](const auto *, const auto &) { rebuild(); }));
    // Files of the reply: picked, pasted or dropped on the thread, shown in the strip
    // while they go up.
    setAcceptDrops(true);
    bindComposerFiles(m_composer, [this]() -> std::shared_ptr<MessageFileListController> { return fileList(); },
                      "attaching a file to a reply");
    m_subscriptions.push_back(providers.listen(messageReplyFileListControllerProvider(m_tab),
                                               [this](const auto *, const auto &files) { m_composer->uploadStrip()->setFiles(files); }));
    if (const auto files = fileList())
        m_composer->uploadStrip()->setFiles(files->files());
    rebuild();
}

std::shared_ptr<MessageReplyFileListController> ThreadView::fileList() const
{
    if (!state::ProviderContainer::isLive(m_lifetime, m_providers))
        return nullptr;
    return m_providers.notifier(messageReplyFileListControllerProvider(m_tab));
}

void ThreadView::dragEnterEvent(QDragEnterEvent *event)
{
    acceptFileDrag(event);
}

void ThreadView::dropEvent(QDropEvent *event)
{
    attachDroppedFiles(event, m_composer->onAttach);
}

ThreadView::~ThreadView()
{
    // What was deleted with its Undo still offered goes now.
    m_pendingDeletes->flush();
    m_subscriptions.clear();
}

std::shared_ptr<MessageReplyListController> ThreadView::list() const
{
    if (!state::ProviderContainer::isLive(m_lifetime, m_providers))
        return nullptr;
    return m_providers.notifierIfExists(messageReplyListControllerProvider(m_tab));
}

void ThreadView::rebuild()
{
    const std::shared_ptr<MessageReplyListController> shown = list();
    if (!shown)
        return;
    QList<MessageEntity> messages = shown->messages();
    messages.removeIf([&](const MessageEntity &message) { return m_pendingDeletes->hides(message); });
    const bool loading = messages.isEmpty();
    if (loading)
        messages << m_parent;
    // The list takes the newest first.
    std::reverse(messages.begin(), messages.end());
    const int count = static_cast<int>(messages.size());
    if (count > m_shownCount && m_shownCount > 0 && !m_replies->isAtNewestEnd())
        m_pill->setCount(m_pill->count() + count - m_shownCount);
    m_shownCount = count;
    QList<HistoryEntry> entries = historyEntries(messages, *m_cache, false, false, std::nullopt, false);
    for (HistoryEntry &entry : entries) {
        entry.highlighted = m_composer->editingTs && entry.message.slackMessage.ts == m_composer->editingTs;
        entry.ownActions = entry.message.slackMessage.ts != m_parent.slackMessage.ts;
    }
    m_replies->setEntries(std::move(entries));
    if (!m_replyToShow.isEmpty() && !loading) {
        m_replies->scrollToMessage(m_replyToShow);
        m_replyToShow.clear();
    }
    m_pill->move((m_replies->width() - m_pill->width()) / 2, m_replies->height() - m_pill->height() - static_cast<int>(ui::px(12)));
}

QString ThreadView::replyBeside(int steps) const
{
    const QString parentTs = m_parent.slackMessage.ts.value_or(QString());
    const QString selected = m_replies->selectedTs();
    if (selected.isEmpty() || selected == parentTs) {
        // From the history, or from nothing but the parent: the first reply.
        const bool anySelected = !selected.isEmpty() || (hostSelectedTs && !hostSelectedTs().isEmpty());
        return anySelected && steps > 0 ? m_replies->messageTsBeside(parentTs, -1) : QString();
    }
    // The list counts older steps as positive.
    const QString next = m_replies->messageTsBeside(selected, -steps);
    return next == parentTs ? QString() : next;
}

void ThreadView::selectReply(const QString &ts)
{
    if (clearHostSelection)
        clearHostSelection();
    m_replies->selectMessage(ts);
}

bool ThreadView::replyKey(const ui::KeyEventInfo &info)
{
    const bool selected = !m_replies->selectedTs().isEmpty() && m_replies->selectedTs() != m_parent.slackMessage.ts;
    const int steps = info.key == ui::LogicalKey::arrowDown ? 1 : info.key == ui::LogicalKey::arrowUp ? -1 : 0;
    if (info.kind == ui::KeyEventInfo::Kind::down && steps != 0 && heldKeys() <= 2) {
        const QString next = replyBeside(steps);
        if (!next.isEmpty()) {
            selectReply(next);
            return true;
        }
        // Up at the first reply stays there; Down at the last goes on to Ctrl+Down.
        if (steps < 0 && selected)
            return true;
    }
    if (selected && isPress(info, ui::LogicalKey::arrowDown, Qt::ControlModifier)
        && m_replies->selectedTs() == m_replies->newestMessageTs()) {
        m_replies->selectMessage(QString());
        m_composer->focusEditor();
        return true;
    }
    if (selected && isPress(info, ui::LogicalKey::escape)) {
        m_replies->selectMessage(QString());
        return true;
    }
    if (isPress(info, ui::LogicalKey::tab)) {
        m_composer->focusEditor();
        return true;
    }
    return false;
}

void ThreadView::pickReaction(const MessageEntity &message, const QPoint &globalPos)
{
    if (!m_reactionPicker)
        m_reactionPicker = new EmojiPicker(window());
    m_reactionPicker->onChosen = [this, message](const PickedEmoji &picked) {
        const QString &name = picked.name;
        const std::shared_ptr<MessageReplyListController> shown = list();
        // A reaction the user already gave stays in place.
        if (shown && !name.isEmpty() && !reactedBy(message, name, m_conversation.meId))
            startTask(reactToChatReply(m_providers, shown, name, message, m_conversation.meId, true), "reacting to a reply");
    };
    fillEmojiPicker(*m_reactionPicker, m_providers, m_conversation.teamId, m_replies);
    m_reactionPicker->openAt(globalPos);
}

void ThreadView::scrollToReply(const QString &ts)
{
    m_replyToShow = ts;
    rebuild();
}

bool ThreadView::isOwnReply(const MessageEntity &message) const
{
    return !m_conversation.meId.isEmpty() && message.slackMessage.user == m_conversation.meId
           && message.slackMessage.ts && message.slackMessage.ts != m_parent.slackMessage.ts;
}

void ThreadView::startEditingReply(const MessageEntity &reply)
{
    if (!reply.slackMessage.ts || !state::ProviderContainer::isLive(m_lifetime, m_providers))
        return;
    m_editing->start(reply, m_conversation, knownConversations(m_providers), *m_cache);
    m_composer->focusEditor();
    rebuild();
}

void ThreadView::send(const QString &html)
{
    const std::shared_ptr<MessageReplyListController> shown = list();
    if (!shown)
        return;
    const auto files = fileList();
    if (files && files->hasUploadingFiles()) {
        // Nothing goes while a file is still on its way; the text stays.
        m_composer->setHtml(html);
        showUploadWaitSnack();
        return;
    }
    OutgoingChatMessage outgoing{m_conversation, html};
    outgoing.editedTs = m_composer->editingTs;
    outgoing.channels = knownConversations(m_providers);
    outgoing.groups = m_cache->groups();
    outgoing.members = m_cache->members();
    m_draft->sent();
    m_editing->sent();
    QPointer<ThreadView> self(this);
    // An edit takes no files: they wait in the strip for the next reply.
    if (!outgoing.editedTs && files && files->hasUploadedFiles()) {
        m_replies->scrollToNewest();
        startTask<bool>(this, shareChatReplyFiles(m_providers, m_tab, outgoing), "sharing files in a thread",
                        [self, html](bool shared) {
                            if (!self || shared)
                                return;
                            self->m_composer->setHtml(html);
                            self->m_composer->flashSendFailed();
                        });
        return;
    }
    if (!outgoing.editedTs)
        m_replies->scrollToNewest();
    startTask<std::optional<MessageEntity>>(this, sendThreadMessage(m_providers, m_tab, outgoing), "sending a reply",
                                            [self, outgoing](std::optional<MessageEntity> sent) {
                                                if (!self || sent)
                                                    return;
                                                // Nothing went: the text comes back to the composer.
                                                self->m_editing->failed(outgoing.html, outgoing.editedTs);
                                                self->m_composer->flashSendFailed();
                                                self->rebuild();
                                            });
    rebuild();
}

} // namespace quorin::chat_ui
