#pragma once

// The cards of the mails and chat messages a task was made from: each names its item,
// shows it in a quick view beside the card and opens it in its own application.

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/task/data/task_entity.h"
#include "app/ui/app_icons.h"

#include <QUrl>
#include <QWidget>

#include <functional>

namespace quorin::ui {
class PopupAnchor;
class QuorinButton;
class TextLabel;
} // namespace quorin::ui

namespace quorin::task {

// Opens an address in the application the system keeps for it; false when none did.
using LinkedItemLauncher = std::function<bool(const QUrl &url)>;
// "linkedItemLauncherProvider": the desktop's handler unless a container sets another.
extern const state::Provider<LinkedItemLauncher> linkedItemLauncherProvider;

// The screens a linked item's quick view shows and what opening it records, filled by the
// program; an unset member leaves the card its own view of the stored fields.
struct LinkedItemViews {
    // The mail's thread for the tab (the tab's mail target written); null when it cannot show.
    std::function<QWidget *(const LinkedMailEntity &, TabType, std::function<void()> close)> mailThread;
    // The chat message's conversation for the tab (the tab's chat selection written); null
    // when the conversation is not among the loaded ones.
    std::function<QWidget *(const LinkedMessageEntity &, TabType, std::function<void()> close)> conversation;
    // A linked item opened in its own application (the time-saved statistics).
    std::function<void(const LinkedMailEntity &)> mailOpenedInApp;
    std::function<void(const LinkedMessageEntity &)> messageOpenedInApp;
};
// "linkedItemViewsProvider": one holder per container.
extern const state::Provider<std::shared_ptr<LinkedItemViews>> linkedItemViewsProvider;

// Where a card stands: the tab whose mail and chat targets its quick view writes, and
// whether it belongs to an event (the analytics names say "event" then, else "task").
struct LinkedItemPlace {
    TabType tab = TabType::task;
    bool isEvent = false;
};

// The links of linked items come from mail and chat content: only https opens, and for
// a chat message also the chat application's own "slack" scheme.
bool isOpenableLinkedItemLink(const QUrl &url, bool chatMessage);

// "Open in Gmail", "Open in Outlook".
QString openInLabel(const QString &application);

// One card: the provider logo, the item's text, "Quick view" and the open button.
class LinkedItemCard : public QWidget {
    Q_OBJECT
public:
    enum class Kind { mail, message };

    LinkedItemCard(state::ProviderContainer &providers, const LinkedMailEntity &mail, LinkedItemPlace place = {},
                   QWidget *parent = nullptr);
    LinkedItemCard(state::ProviderContainer &providers, const LinkedMessageEntity &message, LinkedItemPlace place = {},
                   QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    ui::BrandMark brand() const { return m_brand; }
    QString text() const;
    const QString &openLabel() const { return m_openLabel; }
    ui::PopupAnchor *quickView() const { return m_quickView; }
    ui::QuorinButton *openButton() const { return m_openButton; }

    // The open button's action: the item's link when it may be opened; the open is recorded
    // and counted either way.
    void openItem();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build(const QString &text, std::function<QWidget *()> quickViewContent);
    std::shared_ptr<LinkedItemViews> views() const;
    void track(const QString &action) const;

    state::ProviderContainer &m_providers;
    Kind m_kind;
    LinkedItemPlace m_place;
    std::optional<LinkedMailEntity> m_mail;
    std::optional<LinkedMessageEntity> m_message;
    // The provider's name in the analytics names: "Gmail", "Outlook" or "Slack".
    QString m_provider;
    ui::BrandMark m_brand = ui::BrandMark::gmail;
    QString m_openLabel;
    std::optional<QString> m_link;
    ui::TextLabel *m_text = nullptr;
    ui::PopupAnchor *m_quickView = nullptr;
    ui::QuorinButton *m_openButton = nullptr;
};

// One card per linked mail of the task, then one per linked chat message, in list order.
QList<LinkedItemCard *> buildLinkedItemCards(state::ProviderContainer &providers, const TaskEntity &task,
                                             QWidget *parent, LinkedItemPlace place = {});

} // namespace quorin::task
