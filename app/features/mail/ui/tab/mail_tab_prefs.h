#pragma once

// What the mail tab reads and stores outside the mail feature: the widths of the label
// sidebar and of the list pane in the device's local preferences, and the user's account
// colours. One holder per container; the mail module fills it in every container (an
// unset reader reads as unset, an unset writer stores nothing).

#include "app/core/state/provider.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QTimer;

namespace quorin::mail_ui {

struct MailTabPrefs {
    std::function<std::optional<double>()> sidebarWidth; // "mailSidebarWidth"
    std::function<void(double)> storeSidebarWidth;
    std::function<std::optional<double>()> listWidth; // "mailListWidth"
    std::function<void(double)> storeListWidth;
    // Account e-mail -> hex colour text ("mailColors"; empty when unset), and a way to hear
    // of their changes for as long as the returned handle is kept.
    std::function<QHash<QString, QString>()> accountColors;
    std::function<std::shared_ptr<void>(std::function<void()>)> listenAccountColors;
};

// The account colours of `prefs`, empty when it reads none.
QHash<QString, QString> mailAccountColors(const std::shared_ptr<MailTabPrefs> &prefs);
// Calls `changed` on every change of the account colours while the handle is kept; none
// when nothing tells of changes.
std::shared_ptr<void> listenMailAccountColors(const std::shared_ptr<MailTabPrefs> &prefs, std::function<void()> changed);

// "mailTabPrefsProvider"
extern const state::Provider<std::shared_ptr<MailTabPrefs>> mailTabPrefsProvider;

// A dragged width, stored 100 ms after the last change of a drag: only its last width is
// kept. A pending store goes with `owner` (a width still pending then is not stored).
class PaneWidthSave {
public:
    PaneWidthSave(QObject *owner, std::function<void(double)> store);
    void changed(double width);

private:
    QTimer *m_timer;
    double m_width = 0;
    std::function<void(double)> m_store;
};

} // namespace quorin::mail_ui
