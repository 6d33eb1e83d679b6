#pragma once

// What the mail screens ask of other features, which the mail module fills in: Create
// task opens the task editor with the mail linked; opening a thread records work in its
// account. Unset (a container the module did not fill), nothing happens.

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/mail/data/mail_entity.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace quorin::ui {
class TutorialTipHost;
}

namespace quorin::mail_ui {

struct MailTaskRequest {
    MailEntity mail;
    QString title;
    QString description;
    TabType tab = TabType::mail;
    // The details header's action (the user's event length) or the row's menu (the task length).
    bool fromDetails = false;
};

// The start of a task made now: the next quarter hour after the current minute (10:00
// gives 10:15, 10:59 gives 11:00).
QDateTime mailTaskStart(const QDateTime &now);

struct MailScreenHooks {
    std::function<void(const MailTaskRequest &)> openCreateTask;
    // The user worked in the mail account of this address.
    std::function<void(const QString &address)> recordMailUserAction;
    // The Create task tip: whether it was done on this device, and what the tip records with.
    std::function<bool()> createTaskTipDone;
    std::function<std::shared_ptr<ui::TutorialTipHost>()> tipHost;
};

// "mailScreenHooksProvider"
extern const state::Provider<std::shared_ptr<MailScreenHooks>> mailScreenHooksProvider;

// Asks the hooks of `providers` to open the task editor for `request`.
void openCreateTaskFromMail(state::ProviderContainer &providers, const MailTaskRequest &request);
void recordMailWork(state::ProviderContainer &providers, const QString &address);

} // namespace quorin::mail_ui
