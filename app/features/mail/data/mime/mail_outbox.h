#pragma once

#include "app/core/state/provider.h"
#include "app/features/mail/data/mail_entity.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace quorin::db {
class AppDatabase;
}

namespace quorin {

inline constexpr std::chrono::seconds kUndoSendWindow{5};

// Mails on their way out: each waits its Undo window stored in the local database, so a
// program that ends inside the window loses nothing, and goes to its provider only when
// the window closed without Undo.
class MailOutbox {
public:
    enum class Outcome { sent, undone, failed };
    // Sends the mail through its provider: true when it went out.
    using Send = std::function<QCoro::Task<bool>(MailEntity)>;
    // Stores the mail as a draft of its account: true when stored.
    using SaveDraft = std::function<QCoro::Task<bool>(MailEntity)>;

    MailOutbox(db::AppDatabase &database, Send send, SaveDraft saveDraft,
               std::chrono::milliseconds window = kUndoSendWindow);
    ~MailOutbox();

    // Keeps the mail under `key` (its message id, or any text unique among the waiting
    // mails), waits the window, then sends it unless undone meanwhile.
    QCoro::Task<Outcome> sendAfterWindow(QString key, MailEntity mail);
    // Nothing of the mail reaches its provider once this ran inside its window. True when
    // it did (the mail was still waiting), false when the window had ended or no mail
    // waits under `key`.
    bool undo(const QString &key);
    // How long a mail waits for Undo.
    std::chrono::milliseconds window() const;

    // Mails a previous run left inside their window: each goes back to its account as a
    // draft (never sent: its Undo window was cut short) and leaves the outbox. Returns
    // the mails that are drafts again; one that could not be stored stays for next time.
    // A mail whose window was over (its provider was given it) only leaves the outbox.
    QCoro::Task<QList<MailEntity>> restoreLeftovers();

private:
    struct Store;
    struct State;
    std::shared_ptr<State> d;
};

class MailRepository;

// Sending and storing drafts through a repository, each mail at its own provider;
// nothing goes out (and nothing is stored) once the repository is gone.
MailOutbox::Send sendThrough(std::weak_ptr<MailRepository> repository);
MailOutbox::SaveDraft saveDraftThrough(std::weak_ptr<MailRepository> repository);

// "mailOutboxProvider": over the process's database, sending and storing drafts through
// the container's mail repository (each mail at its own provider).
extern const state::Provider<std::shared_ptr<MailOutbox>> mailOutboxProvider;

} // namespace quorin
