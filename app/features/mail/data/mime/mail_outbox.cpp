#include "app/features/mail/data/mime/mail_outbox.h"

#include "app/db/app_database.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>

#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace quorin {

namespace {

const QString kOutboxKey = QStringLiteral("mail_outbox");
// A stored mail the provider was given (its window over) carries this field, true.
constexpr char kHandedOverField[] = "outboxHandedOver";

} // namespace

// The rows of one database file, shared by every outbox over it: the program may run two
// containers at once (the one it starts with and the signed-in one that replaces it), and
// each would otherwise write the rows whole over the other's and restore the mails the
// other is still sending.
struct MailOutbox::Store {
    // Its own object over the file (objects over one file share its connection), so a
    // send still waiting never reaches a database object that is gone.
    db::AppDatabase database;
    QSet<QString> undone;
    // Mails inside their Undo window now.
    QSet<QString> waiting;
    // Mails this process is sending or storing as drafts now: no leftovers of a past run.
    QSet<QString> claimed;
    // The rows as stored, by key; written whole on each change, in order.
    QJsonObject rows;
    bool loaded = false;

    explicit Store(const QString &path) : database(path) {}

    static std::shared_ptr<Store> of(db::AppDatabase &database)
    {
        static QHash<QString, std::weak_ptr<Store>> stores;
        const QString path = database.filePath();
        if (const std::shared_ptr<Store> shared = stores.value(path).lock())
            return shared;
        auto made = std::make_shared<Store>(path);
        stores.insert(path, made);
        return made;
    }

    QCoro::Task<> load()
    {
        if (loaded)
            co_return;
        auto reading = database.readCacheEntries({kOutboxKey});
        const QList<db::CacheEntry> entries = co_await reading;
        if (!loaded) {
            loaded = true;
            if (!entries.isEmpty())
                rows = QJsonDocument::fromJson(entries.first().value.toUtf8()).object();
        }
    }

    // Stored on disk before it returns: a mail is either in the file or already handled.
    QCoro::Task<> store()
    {
        const QString text = rows.isEmpty() ? QStringLiteral("{}")
                                            : QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
        auto writing = database.writeCacheEntries({db::CacheEntry{kOutboxKey, text}});
        co_await writing;
        auto flushing = database.flushCacheEntries();
        co_await flushing;
    }
};

struct MailOutbox::State {
    std::shared_ptr<Store> store;
    Send send;
    SaveDraft saveDraft;
    std::chrono::milliseconds window;
};

MailOutbox::MailOutbox(db::AppDatabase &database, Send send, SaveDraft saveDraft, std::chrono::milliseconds window)
    : d(std::make_shared<State>(State{Store::of(database), std::move(send), std::move(saveDraft), window}))
{
}

MailOutbox::~MailOutbox() = default;

std::chrono::milliseconds MailOutbox::window() const
{
    return d->window;
}

bool MailOutbox::undo(const QString &key)
{
    if (!d->store->waiting.contains(key))
        return false;
    d->store->undone.insert(key);
    return true;
}

QCoro::Task<MailOutbox::Outcome> MailOutbox::sendAfterWindow(QString key, MailEntity mail)
{
    // The state outlives this outbox while a send waits in it.
    const std::shared_ptr<State> state = d;
    const std::shared_ptr<Store> store = state->store;
    store->claimed.insert(key);
    // Undo counts from the moment the send starts, before the mail is stored.
    store->waiting.insert(key);
    auto loading = store->load();
    co_await loading;
    store->rows.insert(key, mail.toJson());
    auto storing = store->store();
    co_await storing;

    // A precise timer: a coarse one may end the Undo window up to 5 % early.
    QTimer window;
    window.setTimerType(Qt::PreciseTimer);
    window.setSingleShot(true);
    window.start(state->window);
    auto waiting = qCoro(window).waitForTimeout();
    co_await waiting;
    store->waiting.remove(key);

    Outcome outcome = Outcome::undone;
    if (!store->undone.contains(key)) {
        outcome = Outcome::failed;
        // Marked before the provider has it: a program that ends while the call runs
        // finds the mail handed over (it may well have gone), not as one never sent.
        QJsonObject handedOver = mail.toJson();
        handedOver.insert(QLatin1String(kHandedOverField), true);
        store->rows.insert(key, handedOver);
        auto marking = store->store();
        co_await marking;
        try {
            auto sending = state->send(mail);
            const bool sent = co_await sending;
            outcome = sent ? Outcome::sent : Outcome::failed;
        } catch (const std::exception &) {
            // The caller offers to send it again from the compose window.
        }
    }
    store->undone.remove(key);
    store->rows.remove(key);
    store->claimed.remove(key);
    auto clearing = store->store();
    co_await clearing;
    co_return outcome;
}

QCoro::Task<QList<MailEntity>> MailOutbox::restoreLeftovers()
{
    const std::shared_ptr<State> state = d;
    const std::shared_ptr<Store> store = state->store;
    auto loading = store->load();
    co_await loading;
    QList<MailEntity> restored;
    const QStringList keys = store->rows.keys();
    for (const QString &key : keys) {
        if (store->claimed.contains(key) || !store->rows.contains(key))
            continue;
        if (store->rows.value(key).toObject().value(QLatin1String(kHandedOverField)).toBool()) {
            // Given to its provider before the last run ended: not made a draft again.
            store->rows.remove(key);
            continue;
        }
        MailEntity mail;
        try {
            mail = MailEntity::fromJson(store->rows.value(key).toObject());
        } catch (const std::exception &) {
            store->rows.remove(key); // unreadable: nothing can be done with it
            continue;
        }
        store->claimed.insert(key);
        bool stored = false;
        try {
            auto saving = state->saveDraft(mail);
            stored = co_await saving;
        } catch (const std::exception &) {
            stored = false;
        }
        store->claimed.remove(key);
        if (!stored)
            continue;
        store->rows.remove(key);
        restored << mail;
    }
    auto storing = store->store();
    co_await storing;
    co_return restored;
}

MailOutbox::Send sendThrough(std::weak_ptr<MailRepository> repository)
{
    return [repository](MailEntity mail) -> QCoro::Task<bool> {
        const std::shared_ptr<MailRepository> repo = repository.lock();
        if (!repo)
            co_return false;
        auto sending = repo->sendMail(mail);
        const Result<MailEntity> sent = co_await sending;
        co_return sent.isValue();
    };
}

MailOutbox::SaveDraft saveDraftThrough(std::weak_ptr<MailRepository> repository)
{
    return [repository](MailEntity mail) -> QCoro::Task<bool> {
        const std::shared_ptr<MailRepository> repo = repository.lock();
        if (!repo)
            co_return false;
        auto saving = repo->saveDraft(mail);
        const Result<MailEntity> saved = co_await saving;
        co_return saved.isValue();
    };
}

const state::Provider<std::shared_ptr<MailOutbox>> mailOutboxProvider{
    QStringLiteral("mailOutboxProvider"), [](state::Ref &ref) {
        const std::shared_ptr<MailRepository> repository = ref.watch(mailRepositoryProvider);
        return std::make_shared<MailOutbox>(db::appDatabase(), sendThrough(repository), saveDraftThrough(repository));
    }};

} // namespace quorin
