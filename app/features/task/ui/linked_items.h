#pragma once

// The cards of the mails and chat messages a task was made from: each names its item,
// shows it in a quick view beside the card and opens it in its own application.

#include "app/core/state/provider.h"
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

    LinkedItemCard(state::ProviderContainer &providers, const LinkedMailEntity &mail, QWidget *parent = nullptr);
    LinkedItemCard(state::ProviderContainer &providers, const LinkedMessageEntity &message,
                   QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    ui::BrandMark brand() const { return m_brand; }
    QString text() const;
    const QString &openLabel() const { return m_openLabel; }
    ui::PopupAnchor *quickView() const { return m_quickView; }
    ui::QuorinButton *openButton() const { return m_openButton; }

    // The open button's action: the item's link when it may be opened; nothing else.
    void openItem();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build(const QString &text, std::function<QWidget *()> quickViewContent);

    state::ProviderContainer &m_providers;
    Kind m_kind;
    ui::BrandMark m_brand = ui::BrandMark::gmail;
    QString m_openLabel;
    std::optional<QString> m_link;
    ui::TextLabel *m_text = nullptr;
    ui::PopupAnchor *m_quickView = nullptr;
    ui::QuorinButton *m_openButton = nullptr;
};

// One card per linked mail of the task, then one per linked chat message, in list order.
QList<LinkedItemCard *> buildLinkedItemCards(state::ProviderContainer &providers, const TaskEntity &task,
                                             QWidget *parent);

} // namespace quorin::task
