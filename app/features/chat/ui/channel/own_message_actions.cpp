#include "app/features/chat/ui/channel/own_message_actions.h"

#include "app/features/chat/data/format/slack_message_html.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/ui/snack.h"

#include <QPointer>
#include <QTimer>

namespace quorin::chat_ui {

void ComposerEditing::start(const QString &ts, const QString &html)
{
    if (!m_composer)
        return;
    if (!m_composer->editingTs && !m_composer->isEmpty())
        m_stashedHtml = m_composer->html();
    m_composer->setHtml(html);
    m_composer->setEditingTs(ts);
}

void ComposerEditing::start(const MessageEntity &message, const MessageChannelEntity &conversation,
                            const QList<MessageChannelEntity> &conversations, const ChatWorkspaceCache &cache)
{
    if (!message.slackMessage.ts)
        return;
    start(*message.slackMessage.ts, messageToHtml(message, conversation, conversations, cache.emojis(), true,
                                                  cache.groups(), cache.members()));
}

bool ComposerEditing::cancel()
{
    if (!m_composer || !m_composer->editingTs)
        return false;
    m_composer->setEditingTs(std::nullopt);
    m_composer->clear();
    if (m_stashedHtml)
        m_composer->setHtml(*std::exchange(m_stashedHtml, std::nullopt));
    return true;
}

void ComposerEditing::sent()
{
    if (!m_composer || !m_composer->editingTs)
        return;
    m_composer->setEditingTs(std::nullopt);
    if (m_stashedHtml)
        m_composer->setHtml(*std::exchange(m_stashedHtml, std::nullopt));
}

void ComposerEditing::failed(const QString &html, const std::optional<QString> &editedTs)
{
    if (!m_composer)
        return;
    if (editedTs)
        start(*editedTs, html);
    else
        m_composer->setHtml(html);
}

PendingDeletes::PendingDeletes(std::function<void(const MessageEntity &)> remove, std::function<void()> changed,
                               QObject *parent)
    : QObject(parent), m_remove(std::move(remove)), m_changed(std::move(changed))
{
}

void PendingDeletes::ask(const MessageEntity &message)
{
    const QString ts = message.slackMessage.ts.value_or(QString());
    if (ts.isEmpty() || m_pending.contains(ts))
        return;
    m_pending.insert(ts, message);
    m_changed();
    QPointer<PendingDeletes> self(this);
    ui::Snack snack;
    snack.message.text = QStringLiteral("Message deleted");
    ui::SnackAction undo;
    undo.label = QStringLiteral("Undo");
    undo.onTap = [self, ts](const ui::Snack &) {
        if (!self || !self->m_pending.remove(ts))
            return;
        self->m_changed();
    };
    snack.actions << undo;
    if (composerReach)
        snack.raisedBy = std::max(0.0, composerReach());
    ui::showSnack(snack);
    QTimer::singleShot(ui::SnackOverlay::kRestMs + 500, this, [this, ts] {
        const auto waiting = m_pending.constFind(ts);
        if (waiting == m_pending.cend())
            return;
        const MessageEntity deleted = *waiting;
        m_pending.erase(waiting);
        m_remove(deleted);
    });
}

bool PendingDeletes::hides(const MessageEntity &message) const
{
    return message.slackMessage.ts && m_pending.contains(*message.slackMessage.ts);
}

void PendingDeletes::flush()
{
    const QHash<QString, MessageEntity> waiting = std::exchange(m_pending, {});
    for (const MessageEntity &message : waiting)
        m_remove(message);
}

} // namespace quorin::chat_ui
