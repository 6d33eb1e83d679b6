#pragma once

#include "app/core/tab_type.h"
#include "app/features/mail/data/mail_entity.h"
#include "app/features/mail/data/mail_enums.h"
#include "app/ui/key_router.h"
#include "app/ui/scrollable_page.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::mail_ui {

class MailContentView;

// An attachment's name from outside as a file name: its last path part, without
// separators, control characters or a name of "." or ".."; "attachment" when nothing is left.
QString attachmentBaseName(const QString &name);

// The pane of one mail thread: the thread actions, the subject and one card per message.
class MailDetailsScreen : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        TabType tab = TabType::mail;
        QList<MailEntity> initialMessages;
        QString primaryMessageId;
        std::function<void()> onClose;
        // True when the mail list handles the key itself: the pane's shortcut then stays quiet.
        std::function<bool(const ui::KeyEventInfo &)> shortcutGuard;
        // The opener's own actions, at the header's end (a quick view's).
        QList<ui::HeaderAction> openerActions;
        // A quick view of a linked mail ("Gmail" or "Outlook"): its answers log the inbox's
        // events, and it is not the mail tab's own pane.
        std::optional<QString> quickViewProvider;
    };
    MailDetailsScreen(state::ProviderContainer &providers, Settings settings, QWidget *parent = nullptr);
    ~MailDetailsScreen() override;

    // The messages shown: the tab's open thread, else the opener's, drafts left out.
    QList<MailEntity> shownMessages() const;
    ui::ScrollablePage *page() const { return m_page; }

    // The key of the Create task action, by which its tutorial tip finds it.
    static constexpr char kCreateTaskButtonKey[] = "mail_detail_screen_task";

private:
    void rebuild();
    void afterFirstFrame();
    void markThreadReadOnOpen();
    void scheduleCreateTaskTip();
    QWidget *buildReplyMenu(const MailEntity &message, QWidget *parent);
    QWidget *buildReplyRow(const MailEntity &message, QWidget *parent);
    void answer(MailSendPopupType type, const MailEntity &message);
    QWidget *buildCard(const MailEntity &message, bool expanded);
    void download(const MailEntity &message, const MailFileEntity &file);

    state::ProviderContainer &m_providers;
    Settings m_settings;
    QVBoxLayout *m_column;
    QPointer<ui::ScrollablePage> m_page;
    QHash<QString, bool> m_expanded;
    QHash<QString, QPointer<MailContentView>> m_bodies;
    std::vector<std::shared_ptr<void>> m_subscriptions;
    bool m_firstFrameDone = false;
    bool m_markedReadOnOpen = false;
    bool m_createTaskTipShown = false;
};

} // namespace quorin::mail_ui
