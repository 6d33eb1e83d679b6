#pragma once

#include "app/core/state/value_notifier.h"
#include "app/core/tab_type.h"
#include "app/core/time_saved_view_type.h"

#include <QMap>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QWidget;

namespace quorin {

// Where a tapped notification or an in-app link should lead: "type" ("task", "gcal",
// "gmail" or "slack"), "isHome" ("true" when the target is the home tab), "channelId",
// "messageId", "threadId".
using NotificationRoute = QMap<QString, QString>;

// One controller's load, as the shell's refresh button sees it. `loading` is true while a
// load runs and false once it has ended (none before the first). `result` is cleared when
// a load starts and then tells whether it succeeded.
struct LoadState {
    ValueNotifier<std::optional<bool>> loading;
    ValueNotifier<std::optional<bool>> result;

    // For the controllers: a load begins (loading true, result cleared) or ends; a load
    // whose answer is no longer wanted ends without a result.
    void begin();
    void end(bool succeeded);
    void drop();
};

struct LoadStates {
    LoadState calendarList;     // calendars of all accounts
    LoadState calendarTabEvents; // events shown in the calendar tab
    LoadState inbox;            // inbox of the selected day
    LoadState calendarTasks;    // tasks shown on calendars
    LoadState otherTabEvents;   // events shown in every tab but calendar
    LoadState mailLabels;
    LoadState mailList;         // mail list of the selected label
    LoadState mailThread;       // the open mail thread
    LoadState chatChannels;
    LoadState chatMessages;     // messages of the open conversation
    LoadState chatReplies;      // replies of the open thread
    LoadState taskList;         // the task tab's list
};

// The notifiers the main window shares with the features. They are replaced together by
// resetShellGlobals() when the sign-in screen starts, so that every sign-in begins with
// fresh values and old listeners hear nothing more. Only the UI thread uses them.
struct ShellNotifiers {
    ValueNotifier<TabType> currentTab{TabType::home};
    ValueNotifier<TimeSavedViewType> timeSavedViewType{TimeSavedViewType::last7days};
    // True while the floating compose window is open; the window itself while it is.
    ValueNotifier<bool> composeWindowOpen{false};
    ValueNotifier<QPointer<QWidget>> composeWindow;
    // Per tab: true while that tab shows its own mail body view.
    std::array<ValueNotifier<bool>, 7> mailBodyViewShown;
    ValueNotifier<std::optional<NotificationRoute>> pendingNotificationRoute;
    // The showcase key of the guided-tour step being shown.
    ValueNotifier<std::optional<QString>> currentShowcaseKey;
    LoadStates loads;

    ValueNotifier<bool> &mailBodyViewShownFor(TabType tab) { return mailBodyViewShown[static_cast<int>(tab)]; }
};

// The current set. Code that listens past a reset keeps the shared pointer it read.
ShellNotifiers &shellNotifiers();
std::shared_ptr<ShellNotifiers> currentShellNotifiers();
// Replaces every shell notifier by a fresh one (the sign-in screen calls it as it starts).
void resetShellGlobals();

} // namespace quorin
