#pragma once

// What the mail tab reads and stores outside the mail feature: the label sidebar's width
// in the device's local preferences. One holder per container; the program fills it where
// the mail tab is made (an unset reader reads as unset, an unset writer stores nothing).

#include "app/core/state/provider.h"

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QTimer;

namespace quorin::mail_ui {

struct MailTabPrefs {
    std::function<std::optional<double>()> sidebarWidth; // "mailSidebarWidth"
    std::function<void(double)> storeSidebarWidth;
};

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
