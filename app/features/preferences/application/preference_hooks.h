#pragma once

// What the settings pages read and change outside their own feature. The records are
// handed over as JSON in their stored form (the keys of "pref" and of the "users" row), so
// the pages depend on no other feature; the modules that own the records fill the hooks in
// every container. An unset hook is a part of the program that is not there: the pages
// then leave that step out.

#include "app/core/state/provider.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin::preferences {

// One connected account, as an account list of the device-local record holds it.
struct SettingsAccount {
    QString email;
    QString type; // "google", "microsoft", "slack", ...
    bool needReAuth = false;
    QString teamId;
    QString teamName;
    bool operator==(const SettingsAccount &) const = default;
};

// The accounts of one list of the local record ("calendar_o_auths", "mail_o_auths",
// "messenger_o_auths"), in order; tokens are not read.
QList<SettingsAccount> accountsIn(const QJsonObject &localPrefs, const QString &listKey);

// The 1-based place of the first account `same` picks, 0 when none.
int accountPosition(const QList<SettingsAccount> &accounts, const std::function<bool(const SettingsAccount &)> &same);

// One calendar of a connected account.
struct SettingsCalendar {
    QString id;
    QString email; // the account's
    QString key; // calendar id followed by the account's e-mail
    QString name;
    QString color; // "#rrggbb"
    bool modifiable = true;
    bool operator==(const SettingsCalendar &) const = default;
};

// One label of a mail account: the id mail is filtered by (for Outlook the common id of a
// well-known folder) and the name shown.
struct SettingsLabel {
    QString id;
    QString name;
    bool operator==(const SettingsLabel &) const = default;
};

// The labels a mail filter never offers: the system labels and Gmail's categories.
const QStringList &filterExcludedLabelIds();
// `labels` without those, in their order.
QList<SettingsLabel> offeredFilterLabels(const QList<SettingsLabel> &labels);

// {field: the record's map `field` with the entry `key` set to `value`}; the other entries
// stay as they are.
QJsonObject withMapEntry(const QJsonObject &record, const QString &field, const QString &key, const QJsonValue &value);

// One channel conversation of a chat workspace (never a direct or group message).
struct SettingsChatChannel {
    QString id;
    QString name;
    bool operator==(const SettingsChatChannel &) const = default;
};

// One chat workspace as the conversation list holds it: its channels in the list's order.
struct SettingsChatWorkspace {
    QString id;
    QString name;
    // The workspace's 44-pixel icon; empty when it has none.
    QString iconUrl;
    // The user's own member id there.
    QString meId;
    QList<SettingsChatChannel> channels;
    bool operator==(const SettingsChatWorkspace &) const = default;
};

struct PreferenceHooks {
    // The device-local record; none while it loads.
    std::function<std::optional<QJsonObject>()> localPrefs;
    // The synced user record.
    std::function<QJsonObject()> user;
    std::function<bool()> isRealUser;
    // Runs `onChange` after every change of either record while the handle lives.
    std::function<std::shared_ptr<void>(std::function<void()> onChange)> watch;
    // Replaces the given keys of the local record and unsets `cleared`; ends once stored.
    std::function<QCoro::Task<>(QJsonObject fields, QStringList cleared)> updateLocalPrefs;
    // Publishes the user record with the given keys replaced; the backend save follows
    // through the record's own throttle.
    std::function<void(QJsonObject fields)> updateUser;
    // The signed-in backend user's e-mail and sign-in method ("google"); none signed out.
    std::function<std::optional<std::pair<QString, QString>>()> signedInAccount;
    // Sign-out and account deletion; a failure is its text for the user.
    std::function<QCoro::Task<std::optional<QString>>()> signOut;
    std::function<QCoro::Task<std::optional<QString>>()> deleteAccount;
    // This device's notification row: the task switch at once, and the whole row again
    // from the current settings.
    std::function<QCoro::Task<>(bool show)> syncTaskNotification;
    std::function<void()> registerDevice;
    // Ends once the saves that wait in throttles (user record, device row) have been sent.
    std::function<QCoro::Task<>()> settlePendingSaves;
    // The calendars of every connected calendar account, in the list's order.
    std::function<QList<SettingsCalendar>()> calendars;
    // The signatures the connected mail accounts' providers keep, made safe to store and
    // show; empty when they cannot be had.
    std::function<QCoro::Task<QStringList>()> fetchMailSignatures;
    // The editor of one signature: the mail screens' HTML editor with its formatting
    // toolbar below it, made as a child of `parent` (a widget) and showing `html`;
    // `onChange` receives the editor's HTML after each change. Unset where the program has
    // no mail screens: the page then shows no editor.
    std::function<QObject *(QObject *parent, QString html, std::function<void(QString html)> onChange)> makeSignatureEditor;
    // The labels of one mail account, in the label list's order; empty while unknown.
    std::function<QList<SettingsLabel>(const QString &email)> mailLabels;
    // Runs `onChange` after every change of the mail labels while the handle lives.
    std::function<std::shared_ptr<void>(std::function<void()> onChange)> watchMailLabels;
    // Loads the unified inbox again (after a mail or chat account came or went); ends
    // when done.
    std::function<QCoro::Task<>()> reloadInbox;
    // Per kind of account ("calendar", "mail", "chat"), filled by the feature that owns
    // it: `connect` runs a provider's authorisation ("google", "microsoft", "slack") and
    // adds the account, true when one was added (reconnecting is connecting the same
    // account again); `disconnect` removes one and reloads what depends on it, giving a
    // failure's text.
    struct AccountActions {
        std::function<QCoro::Task<bool>(QString provider)> connect;
        std::function<QCoro::Task<std::optional<QString>>(SettingsAccount account)> disconnect;
    };
    QHash<QString, AccountActions> accountActions;
    // The connected chat workspaces in the conversation list's order; empty while it loads.
    std::function<QList<SettingsChatWorkspace>()> chatWorkspaces;
    // Runs `onChange` after every change of the conversation list while the handle lives.
    std::function<std::shared_ptr<void>(std::function<void()> onChange)> watchChatWorkspaces;
    // Writes this device's chat notification settings again for these workspaces (after
    // the hidden channels changed); ends when done.
    std::function<QCoro::Task<>(QList<SettingsChatWorkspace> workspaces)> syncChatNotifications;
};

// "preferenceHooksProvider": the hooks of one container.
extern const state::Provider<std::shared_ptr<PreferenceHooks>> preferenceHooksProvider;

} // namespace quorin::preferences
