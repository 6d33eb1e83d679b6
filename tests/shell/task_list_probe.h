#pragma once

// What the two task lists of a container hold of one task, read in a file of its own:
// the task headers and the accounts headers cannot share a translation unit.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::test {

struct TaskListsSeen {
    std::optional<QString> taskTabTitle;
    std::optional<QString> calendarTitle;
    int taskTabCopies = 0;
};
TaskListsSeen taskListsSee(state::ProviderContainer &providers, const QString &id);

// The backend row of a task of `owner` an hour from now, its texts encrypted.
QJsonObject plannedTaskRow(const QString &id, const QString &owner, const QString &title);

} // namespace quorin::test
