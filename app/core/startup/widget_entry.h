#pragma once

#include "app/core/config/environment.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::startup {

inline constexpr char kWidgetActionHost[] = "toggletaskstatus";
inline constexpr char kWidgetDataId[] = "dateGroupedAppointments";

// A home-screen widget's "mark done" action, read from its link.
struct WidgetTaskAction {
    QString id;
    QString recurringTaskId; // empty for a plain task
    qint64 startAtMs = 0;
    qint64 endAtMs = 0;

    bool operator==(const WidgetTaskAction &) const = default;
};

// The action of a link with the host "toggletaskstatus" and an "id"; none otherwise.
// Occurrence times that are absent or not whole numbers count as 0.
std::optional<WidgetTaskAction> parseWidgetAction(const std::optional<QUrl> &link);

// The widget data with every appointment of `taskId` marked done and its day's all-day
// count lowered by one (never below 0) per such appointment. Throws FormatError when the
// data is not a JSON object.
QString markDoneInWidgetData(const QString &widgetData, const QString &taskId);

// The home-screen widget channel of the system. None exists on this platform.
class WidgetChannel {
public:
    virtual ~WidgetChannel() = default;
    // The stored data under `id`, or none.
    virtual QCoro::Task<std::optional<QString>> getWidgetData(QString id) = 0;
    virtual QCoro::Task<bool> saveWidgetData(QString id, QString data) = 0;
};

struct WidgetEntryServices {
    WidgetChannel *channel = nullptr;
    std::function<QCoro::Task<Environment>()> loadEnvironment; // loadEnvironment() unless set
    // Starts the backend client (without the debug session key); failures are ignored.
    std::function<QCoro::Task<>(const Environment &)> startBackend;
    // Loads the local preferences and, for a real signed-in user, the task list, then
    // marks the task or occurrence done through the task-tab controller. Any failure ends
    // the entry silently.
    std::function<QCoro::Task<>(state::ProviderContainer &, const WidgetTaskAction &)> markTaskDone;
};

// The services the widget channel's entry uses when it is started by name.
WidgetEntryServices &widgetEntryServices();

// The background entry that a home-screen widget starts with its action link. It marks
// the task done in the widget's own data at once, then through the task controller in a
// container of its own, which it leaves behind. Without a widget channel it ends with a
// StateError before it touches anything.
QCoro::Task<> backgroundCallback(std::optional<QUrl> link);
QCoro::Task<> backgroundCallback(std::optional<QUrl> link, WidgetEntryServices services);

} // namespace quorin::startup
