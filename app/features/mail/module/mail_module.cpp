#include "app/features/mail/module/mail_module.h"
#include "app/features/mail/module/mail_tab_glue.h"
#include "app/features/mail/module/mail_screen_glue.h"
#include "app/features/mail/ui/details/mail_screen_hooks.h"

#include "app/core/flags/app_flags.h"
#include "app/core/notices/notices.h"
#include "app/features/mail/application/demo_mail_store.h"
#include "app/features/mail/application/mail_compose.h"
#include "app/features/mail/data/demo_mail_data.h"
#include "app/features/mail/ui/compose/compose_overlay.h"
#include "app/features/mail/ui/tab/mail_tab_prefs.h"
#include "app/features/mail/application/mail_draft_list_controller.h"
#include "app/features/mail/application/mail_integration_list_controller.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/application/mail_push_service.h"
#include "app/features/mail/application/mail_thread_list_controller.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mime/mail_outbox.h"
#include "app/features/mail/data/mime/quoted_html.h"
#include "app/features/preferences/application/mail_signatures.h"
#include "app/features/preferences/application/preference_hooks.h"
#include "app/core/integrations/account_access.h"
#include "app/core/start_task.h"

#include <QJsonArray>
#include <QJsonObject>

namespace quorin {

QStringList storableSignatures(const QStringList &fetched)
{
    QStringList safe;
    for (const QString &html : fetched) {
        const QString cleaned = sanitizeQuotedHtml(html).trimmed();
        if (!cleaned.isEmpty())
            safe << cleaned;
    }
    return safe;
}

QList<ComposeSignature> storedSignatures(const QJsonObject &user)
{
    QList<ComposeSignature> signatures;
    for (const preferences::MailSignature &signature : preferences::mailSignaturesOf(user))
        signatures << ComposeSignature{signature.number, signature.html};
    return signatures;
}

std::optional<qint64> storedDefaultSignature(const QJsonObject &user, const QString &email)
{
    const std::optional<preferences::MailSignature> chosen = preferences::defaultSignatureOf(user, email);
    return chosen ? std::optional<qint64>(chosen->number) : std::nullopt;
}

namespace {

QList<MailUserEntity> composeAccounts(state::ProviderContainer &container)
{
    if (!signedInNotifier().value()) {
        // The demo workspace writes from its own two mailboxes.
        const QString owner = QStringLiteral("Maya Lindqvist");
        return {MailUserEntity{QString::fromLatin1(kDemoGmailAccount), owner, MailEntityType::google},
                MailUserEntity{QString::fromLatin1(kDemoOutlookAccount), owner, MailEntityType::microsoft}};
    }
    QList<MailUserEntity> accounts;
    const std::optional<QList<MailIntegrationAccount>> stored = container.read(mailAccountsProvider);
    for (const MailIntegrationAccount &account : stored.value_or(QList<MailIntegrationAccount>())) {
        accounts << MailUserEntity{account.email, std::nullopt,
                                   account.type == IntegrationService::microsoft ? MailEntityType::microsoft : MailEntityType::google};
    }
    return accounts;
}

// Signed out, the people of the demo mail stand in for the contacts.
QList<MailUserEntity> demoContacts(state::ProviderContainer &container, const QString &text)
{
    const std::shared_ptr<DemoMailStore> store = container.notifierIfExists(demoMailStoreProvider);
    const std::shared_ptr<const DemoMailbox> box = store ? store->mailbox() : nullptr;
    if (!box)
        return {};
    QList<MailUserEntity> found;
    QSet<QString> seen{QString::fromLatin1(kDemoGmailAccount), QString::fromLatin1(kDemoOutlookAccount)};
    const auto consider = [&](const MailEntity &mail) {
        QList<MailUserEntity> people = mail.toRecipients() + mail.ccRecipients();
        if (const std::optional<MailUserEntity> sender = mail.sender())
            people.prepend(*sender);
        for (MailUserEntity person : people) {
            if (person.email.isEmpty() || seen.contains(person.email))
                continue;
            if (!person.email.contains(text) && !person.name.value_or(QString()).contains(text))
                continue;
            seen.insert(person.email);
            person.type.reset();
            found << person;
        }
    };
    for (const QList<GmailMessagePtr> &thread : box->gmailThreads) {
        for (const GmailMessagePtr &message : thread)
            consider(MailEntity::google(QString::fromLatin1(kDemoGmailAccount), message, thread));
    }
    for (const QList<OutlookMessagePtr> &conversation : box->outlookConversations) {
        for (const OutlookMessagePtr &message : conversation)
            consider(MailEntity::microsoft(QString::fromLatin1(kDemoOutlookAccount), message, conversation));
    }
    return found;
}

} // namespace

startup::AppModule mailModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("mail");
    // Every container keeps the repository (and its data sources), the mail list and the
    // labels from the warm-up on; the list loads the selected view at once, or the demo mail while
    // nobody is signed in.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(mailRepositoryProvider, [](const auto *, const auto &) {});
    });
    // Signed out, the demo mail is read once per container and keeps the user's changes.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(demoMailStoreProvider, [](const auto *, const auto &) {});
    });
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(mailListControllerProvider, [](const auto *, const auto &) {});
    });
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(mailLabelListControllerProvider, [](const auto *, const auto &) {});
    });
    // The drafts being saved stay listed while their compose window is gone.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(mailDraftListControllerProvider, [](const auto *, const auto &) {});
    });
    // Each tab's open thread, which mail actions and pushes change in place.
    for (const TabType tab : {TabType::mail, TabType::home, TabType::inbox, TabType::global}) {
        module.warmUp.keptAlive.push_back([tab](state::ProviderContainer &container) {
            return container.listen(mailThreadListControllerProvider(tab), [](const auto *, const auto &) {});
        });
    }
    // The push notices of an account are applied in order and each once, which needs the
    // one service of the container to outlive every notice.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(mailPushServiceProvider, [](const auto *, const auto &) {});
    });
    // The compose window opens for the container on screen, from every screen that asks.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        state::ProviderContainer *providers = &container;
        container.notifier(mailComposeProvider)->setOpener([providers](const ComposeRequest &request) {
            if (!providers->isDisposed())
                mail_ui::ComposeOverlay::instance().openComposeWindow(*providers, request);
        });
        MailComposeServices services;
        services.mailAccounts = [providers] { return providers->isDisposed() ? QList<MailUserEntity>() : composeAccounts(*providers); };
        services.placeholderSender = [] { return MailUserEntity{QString::fromLatin1(kDemoGmailAccount), std::nullopt, MailEntityType::google}; };
        services.searchContacts = [providers](QString text) -> QCoro::Task<QList<MailUserEntity>> {
            if (providers->isDisposed())
                co_return QList<MailUserEntity>();
            if (!signedInNotifier().value())
                co_return demoContacts(*providers, text);
            // Signed in, the contacts the connected accounts brought in.
            const std::shared_ptr<AccountAccess> access = providers->read(accountAccessProvider);
            auto searching = access->searchContacts(std::move(text));
            const QList<IntegrationContact> found = co_await searching;
            QList<MailUserEntity> people;
            for (const IntegrationContact &contact : found) {
                if (!contact.email.isEmpty())
                    people << MailUserEntity{contact.email, contact.name.isEmpty() ? std::nullopt : std::optional<QString>(contact.name),
                                             std::nullopt};
            }
            co_return people;
        };
        const std::shared_ptr<preferences::PreferenceHooks> hooks = container.read(preferences::preferenceHooksProvider);
        const std::weak_ptr<preferences::PreferenceHooks> heldHooks = hooks;
        const auto signedInUser = [heldHooks]() -> std::optional<QJsonObject> {
            const std::shared_ptr<preferences::PreferenceHooks> own = heldHooks.lock();
            if (!own || !own->user || !own->isRealUser || !own->isRealUser())
                return std::nullopt;
            return own->user();
        };
        services.signatures = [signedInUser] {
            const std::optional<QJsonObject> user = signedInUser();
            return user ? storedSignatures(*user) : QList<ComposeSignature>();
        };
        services.defaultSignature = [signedInUser](const QString &email) -> std::optional<qint64> {
            const std::optional<QJsonObject> user = signedInUser();
            return user ? storedDefaultSignature(*user, email) : std::nullopt;
        };
        services.watchSignatures = [heldHooks](std::function<void()> onChange) -> std::shared_ptr<void> {
            const std::shared_ptr<preferences::PreferenceHooks> own = heldHooks.lock();
            return own && own->watch ? own->watch(std::move(onChange)) : nullptr;
        };
        container.notifier(mailComposeServicesProvider)->setServices(std::move(services));
        return container.listen(mailComposeProvider, [](const auto *, const auto &) {});
    });
    // Mails a previous run left inside their Undo window go back to their accounts as
    // drafts once the container (and with it the accounts) is up.
    module.warmUp.started.push_back([](state::ProviderContainer &container) {
        const std::shared_ptr<MailOutbox> outbox = container.read(mailOutboxProvider);
        startTask(
            [](std::shared_ptr<MailOutbox> kept, std::weak_ptr<NoticeController> notices) -> QCoro::Task<> {
                auto restoring = kept->restoreLeftovers();
                const QList<MailEntity> restored = co_await restoring;
                // Told once: these mails were not sent, and wait in Drafts.
                const std::shared_ptr<NoticeController> shown = notices.lock();
                if (restored.isEmpty() || !shown || !shown->mounted())
                    co_return;
                shown->show(Notice{restored.size() == 1
                                       ? QStringLiteral("A mail was not sent when the program closed: it is in Drafts")
                                       : QStringLiteral("%1 mails were not sent when the program closed: they are in Drafts")
                                             .arg(restored.size()),
                                   {}});
            }(outbox, container.notifierIfExists(noticeProvider)),
            "restoring the mail outbox");
    });
    // The mail tab's widths and account colours come from the auth feature's records.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        fillMailTabPrefs(container);
        return container.listen(mail_ui::mailTabPrefsProvider, [](const auto *, const auto &) {});
    });
    // Create task from a mail opens the task editor with the mail linked.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        fillMailScreenHooks(container);
        return container.listen(mail_ui::mailScreenHooksProvider, [](const auto *, const auto &) {});
    });
    // The settings window imports a new account's signatures through this.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        const std::shared_ptr<preferences::PreferenceHooks> hooks = container.read(preferences::preferenceHooksProvider);
        state::ProviderContainer *providers = &container;
        hooks->fetchMailSignatures = [providers]() -> QCoro::Task<QStringList> {
            if (providers->isDisposed())
                co_return QStringList();
            auto fetching = providers->notifier(mailIntegrationListControllerProvider)->fetchMailSignatures();
            const QStringList fetched = co_await fetching;
            co_return storableSignatures(fetched);
        };
        // The inbox filter pages offer the labels of the account they filter.
        hooks->mailLabels = [providers](const QString &email) -> QList<preferences::SettingsLabel> {
            QList<preferences::SettingsLabel> labels;
            if (providers->isDisposed())
                return labels;
            const state::AsyncValue<MailLabelsByAccount> loaded = providers->read(mailLabelListControllerProvider);
            const MailLabelsByAccount *byAccount = loaded.valueOrNull();
            if (!byAccount)
                return labels;
            for (const MailLabelEntity &label : byAccount->value(email)) {
                const std::optional<QString> id = label.outlookFolderLabelId();
                if (id)
                    labels.append({*id, label.labelDisplayName().value_or(*id)});
            }
            return labels;
        };
        hooks->watchMailLabels = [providers](std::function<void()> onChange) -> std::shared_ptr<void> {
            if (providers->isDisposed())
                return {};
            auto listening = std::make_shared<state::ProviderSubscription>(
                providers->listen(mailLabelListControllerProvider, [onChange](const auto *, const auto &) { onChange(); }));
            return std::shared_ptr<void>(nullptr, [listening](void *) { listening->close(); });
        };
        return container.listen(preferences::preferenceHooksProvider, [](const auto *, const auto &) {});
    });
    return module;
}

} // namespace quorin
