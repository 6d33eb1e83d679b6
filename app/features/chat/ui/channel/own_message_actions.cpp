#include "app/features/chat/ui/channel/own_message_actions.h"

#include "app/features/chat/data/format/slack_message_html.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/ui/snack.h"
#include "app/ui/ui_metrics.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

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
    if (m_composer && m_composer->isVisible() && m_composer->window()) {
        // How far above the window's bottom edge the composer reaches, in logical pixels.
        QWidget *top = m_composer->window();
        const int composerTop = m_composer->mapTo(top, QPoint(0, 0)).y();
        snack.raisedBy = std::max(0.0, (top->height() - composerTop) / ui::px(1.0) - 8);
    }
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

void PendingDeletes::keepAbove(QWidget *composer)
{
    m_composer = composer;
}

void PendingDeletes::flush()
{
    const QHash<QString, MessageEntity> waiting = std::exchange(m_pending, {});
    for (const MessageEntity &message : waiting)
        m_remove(message);
}

} // namespace quorin::chat_ui
