/*
 * Keeps one device's notification row in step with the user's settings and turns pushed messages
 * into desktop notifications whose clicks lead back into the app. Helpers in the unnamed namespace
 * turn the preferences into row columns; registering saves a whole row built from them, while the
 * sync methods write single groups of columns to a row that already has an id. A pushed message is
 * first checked and reduced to a navigation payload, then shown, and the payload's JSON text is
 * kept under the notification's id until a click looks it up. Most of the work runs in coroutines,
 * so code that uses the object after an await first checks through a QPointer that it still
 * exists.
 */
#include "app/features/auth/notifications/notification_controller.h"

#include "app/core/analytics/analytics.h"
#include "app/core/backend/backend_client.h"
#include "app/core/desktop/taskbar_badge.h"
#include "app/core/errors.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/start_task.h"
#include "app/core/record/bounded_numbers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcNotifications, "quorin.auth.notifications")

QString text(const char *s) { return QString::fromLatin1(s); }

// No list and an empty list both give an empty result. No type keeps every account, which the
// calendar part relies on because it matches accounts by e-mail alone.
QList<OAuthEntity> accountsOfType(const std::optional<QList<OAuthEntity>> &accounts, std::optional<OAuthType> type)
{
    QList<OAuthEntity> result;
    for (const OAuthEntity &account : accounts.value_or(QList<OAuthEntity>())) {
        if (!type || account.type == *type)
            result << account;
    }
    return result;
}

// The lists of a row are compared in order, so the same accounts read in another order would look
// like a changed row without this sort. The list is taken by value, so the caller's own copy keeps
// its order.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// The mail columns for one provider. The three objects are keyed by the account's e-mail, and an
// account without a server code or a picture has no key in that object, while labels has a key for
// each linked account.
struct MailPart {
    QStringList linked;
    QJsonObject serverCodes;
    QJsonObject images;
    QJsonObject labels;
};

// Serves Google and Microsoft accounts alike; the type decides which accounts count, while the
// filter maps are shared and looked up by e-mail. An account with no stored filter is treated as
// "all".
MailPart mailPart(const LocalPrefEntity &prefs, OAuthType type)
{
    MailPart part;
    const QList<OAuthEntity> accounts = accountsOfType(prefs.mailOAuths, type);
    for (const OAuthEntity &account : accounts) {
        part.linked << account.email;
        if (account.serverCode)
            part.serverCodes.insert(account.email, *account.serverCode);
        if (account.notificationUrl)
            part.images.insert(account.email, *account.notificationUrl);
    }
    part.linked = sorted(part.linked);
    const auto filters = prefs.mailNotificationFilterTypes.value_or(QMap<QString, MailNotificationFilterType>());
    const auto labelIds = prefs.mailNotificationFilterLabelIds.value_or(QMap<QString, QStringList>());
    for (const QString &email : std::as_const(part.linked)) {
        // Three outcomes that must stay distinct in the row: "all" gives ["INBOX"], "none" gives
        // an empty list, and a label filter gives the stored ids. An account with filter "none"
        // thus still has a key here and still counts as linked.
        switch (filters.value(email, MailNotificationFilterType::all)) {
        case MailNotificationFilterType::all:
            part.labels.insert(email, QJsonArray{text("INBOX")});
            break;
        case MailNotificationFilterType::none:
            part.labels.insert(email, QJsonArray());
            break;
        case MailNotificationFilterType::withSpecificLables:
            // A label filter with no stored entry becomes JSON null, whereas a stored but empty
            // choice becomes an empty list, the same value as "none".
            part.labels.insert(email, labelIds.contains(email) ? QJsonValue(QJsonArray::fromStringList(labelIds.value(email)))
                                                               : QJsonValue(QJsonValue::Null));
            break;
        }
    }
    return part;
}

// The calendar columns, keyed by calendar id rather than by e-mail. The shown object can hold more
// calendars than the linked list, because it is filled before the exclusions are applied.
struct CalendarPart {
    QStringList linked;
    QJsonObject serverCodes;
    QJsonObject images;
    QJsonObject shown;
};

// Walks the calendars, not the accounts, so an account none of whose calendars were passed in adds
// nothing. Each calendar takes its server code and picture from the account with the same e-mail.
CalendarPart calendarPart(const LocalPrefEntity &prefs, const QList<NotificationCalendar> &calendars)
{
    CalendarPart part;
    const QList<OAuthEntity> accounts = accountsOfType(prefs.calendarOAuths, std::nullopt);
    const QStringList excluded = prefs.excludedCalendarIds.value_or(QStringList());
    const auto shownByAccount = prefs.showCalendarNotifications.value_or(QMap<QString, bool>());
    for (const NotificationCalendar &calendar : calendars) {
        const auto account = std::find_if(accounts.begin(), accounts.end(),
                                          [&](const OAuthEntity &a) { return a.email == calendar.email; });
        // Written before the skip below, so calendars that are excluded or have no account still
        // get their flag. The setting belongs to the account: when it is off for one e-mail, all
        // calendars of that e-mail get false, and an e-mail with no setting gets true.
        part.shown.insert(calendar.id, shownByAccount.value(calendar.email, true));
        // Exclusions are stored as the calendar id directly followed by the e-mail: calendar
        // "cal1" of account "acc" is excluded by "cal1acc". This way a calendar shared by two
        // accounts can be excluded for one and stay linked for the other.
        if (account == accounts.end() || excluded.contains(QString(calendar.id + calendar.email)))
            continue;
        part.linked << calendar.id;
        if (account->serverCode)
            part.serverCodes.insert(calendar.id, *account->serverCode);
        if (account->notificationUrl)
            part.images.insert(calendar.id, *account->notificationUrl);
    }
    part.linked = sorted(part.linked);
    // The same calendar id can come in through more than one account. The list then keeps it once,
    // and the objects hold the code and picture of the account handled last, since insert replaces
    // the value of an existing key.
    part.linked.removeDuplicates();
    return part;
}

// The Slack columns. The linked list holds each account's team id where it has one, and tokenTeams
// is the part of those teams whose access token contains the word tested for below. The levels
// stay empty when no conversations are given.
struct SlackPart {
    QStringList linked;
    QStringList tokenTeams;
    QJsonObject images;
    QJsonObject levels;
};

// The texts the levels are stored as in the row. The "all" case leaves the switch and shares the
// final return, so a value outside the enumeration also reads as "all".
QString levelName(MessagNotificationFilterType level)
{
    switch (level) {
    case MessagNotificationFilterType::none:
        return text("none");
    case MessagNotificationFilterType::mentions:
        return text("mentions");
    case MessagNotificationFilterType::all:
        break;
    }
    return text("all");
}

// A null conversationsByTeam means the conversations are not known, as when the whole row is
// registered: the teams, token teams and pictures are still collected, and only the levels are
// left out.
SlackPart slackPart(const LocalPrefEntity &prefs, const QMap<QString, QList<NotificationConversation>> *conversationsByTeam)
{
    SlackPart part;
    const QList<OAuthEntity> accounts = accountsOfType(prefs.messengerOAuths, OAuthType::slack);
    const auto dmLevels = prefs.messageDmNotificationFilterTypes.value_or(QMap<QString, MessagNotificationFilterType>());
    const auto channelLevels = prefs.messageChannelNotificationFilterTypes.value_or(QMap<QString, MessagNotificationFilterType>());
    QJsonObject dms;
    for (const OAuthEntity &account : accounts) {
        const std::optional<QString> teamId = account.slackTeamId();
        if (teamId)
            part.linked << *teamId;
        if (teamId && account.accessToken.contains(text("cookie")))
            part.tokenTeams << *teamId;
        if (account.notificationUrl)
            part.images.insert(teamId.value_or(QString()), *account.notificationUrl);
        if (!teamId || !conversationsByTeam)
            continue;
        // The member id is taken from the first conversation alone. A team with no conversations,
        // or with an empty member id there, gets no level entries, since their keys could not be
        // formed.
        const QList<NotificationConversation> conversations = conversationsByTeam->value(*teamId);
        if (conversations.isEmpty() || conversations.first().meId.isEmpty())
            continue;
        const QString meId = conversations.first().meId;
        // Two different keys are in play. The preferences are read by team id plus e-mail, while
        // the row is written by kind, team id and member id. For team "T1" and member "U1" with
        // nothing stored, the row gets "channel-T1-U1" as "mentions" and "dm-T1-U1" as "all"; the
        // two defaults differ on purpose of the lookups here, so they must not be merged.
        const QString key = *teamId + account.email;
        part.levels.insert(QString(text("channel-") + *teamId + u'-' + meId),
                           levelName(channelLevels.value(key, MessagNotificationFilterType::mentions)));
        dms.insert(QString(text("dm-") + *teamId + u'-' + meId), levelName(dmLevels.value(key, MessagNotificationFilterType::all)));
    }
    // The prefixes "channel-" and "dm-" keep the two kinds apart, so adding the direct message
    // levels never overwrites a channel level.
    for (auto it = dms.begin(); it != dms.end(); ++it)
        part.levels.insert(it.key(), it.value());
    part.linked = sorted(part.linked);
    part.tokenTeams = sorted(part.tokenTeams);
    return part;
}

// Reads a field that may be absent or null. A value of another type clears the flag but a good one
// never sets it again, so several calls can share one flag and the caller checks it once at the
// end. After a wrong type the returned text is empty and must not be used.
std::optional<QString> optionalText(const QJsonObject &payload, const QString &key, bool *ok)
{
    const QJsonValue value = payload.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        *ok = false;
    return value.toString();
}

} // namespace

ValueNotifier<std::optional<NavigationPayload>> &pendingNavigationPayload()
{
    // One value with the shell's notification route, replaced with the shell's notifiers.
    return shellNotifiers().pendingNotificationRoute;
}

// Translates the backend's field names into the shell's. A missing or unknown type gives an empty
// payload rather than an error, so such a notification is still shown and a click on it opens the
// window without a target.
NavigationPayload navigationPayloadFromData(const QJsonObject &data)
{
    const QString type = data.value(text("type")).toString();
    // Ids may arrive as text or as numbers, so 42 and "42" both give "42". Absent and null values
    // become empty text, which keeps the key present in the payload.
    const auto textOf = [](const QJsonValue &value) -> QString {
        if (value.isString())
            return value.toString();
        if (value.isUndefined() || value.isNull())
            return QString();
        return value.toVariant().toString();
    };
    if (type == u"slack_notification") {
        return {{text("type"), text("slack")},
                {text("channelId"), textOf(data.value(text("channel_id"))).toUpper()},
                {text("messageId"), textOf(data.value(text("event_id")))},
                {text("threadId"), textOf(data.value(text("thread_id")))}};
    }
    // The reminder is JSON carried as text inside the JSON data, so it needs a second parse. A
    // missing reminder reads as empty text, which does not parse, and therefore throws as well.
    // Provider "google" gives type "gcal"; any other provider, or none, gives "task".
    if (type == u"calendar_reminder") {
        QJsonParseError error{};
        const QJsonDocument reminder = QJsonDocument::fromJson(data.value(text("reminder")).toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !reminder.isObject())
            throw FormatError(text("the reminder is not a JSON object"));
        const QJsonObject r = reminder.object();
        return {{text("type"), r.value(text("provider")).toString() == u"google" ? text("gcal") : text("task")},
                {text("eventId"), textOf(r.value(text("event_id")))},
                {text("date"), textOf(r.value(text("date")))}};
    }
    if (type == u"gmail_notification") {
        return {{text("type"), text("gmail")},
                {text("threadId"), textOf(data.value(text("threadId")))},
                {text("mailId"), textOf(data.value(text("messageId")))}};
    }
    return {};
}

// The client pointer is copied, not moved, because the store and the picture cache are built from
// it too; without a client the cache gets an empty address. The desktop object is a child of the
// controller and is deleted with it.
NotificationController::NotificationController(QPointer<backend::BackendClient> client, QString userId, bool isRealUser,
                                               QString deviceId, Hooks hooks, QObject *parent)
    : QObject(parent),
      m_client(client),
      m_userId(std::move(userId)),
      m_isRealUser(isRealUser),
      m_deviceId(std::move(deviceId)),
      m_hooks(std::move(hooks)),
      m_store(client),
      m_pictures(client ? client->url() : QUrl()),
      m_desktop(new DesktopNotifications(this))
{
    // The bare row carries only the three identifying fields, but it gives the sync methods a row
    // id to write to even when nothing has been loaded yet.
    if (m_isRealUser && !m_deviceId.isEmpty()) {
        NotificationEntity bare;
        bare.id = notificationRowId(m_userId, m_deviceId);
        bare.deviceId = m_deviceId;
        bare.userId = m_userId;
        m_state = bare;
    }
    // A click on a notification whose payload is not in the map is passed on as "none", so it
    // still brings up the main window.
    connect(m_desktop, &DesktopNotifications::activated, this, [this](uint id) {
        const auto payload = m_payloads.constFind(id);
        routeTappedNotification(payload == m_payloads.constEnd() ? std::nullopt : std::optional<QString>(*payload));
    });
}

// An equal state is dropped without a signal. Otherwise the new state is in place before the
// signal goes out, so a slot that calls state() sees the same value as its second argument.
void NotificationController::setState(std::optional<NotificationEntity> next)
{
    if (m_state == next)
        return;
    const std::optional<NotificationEntity> previous = std::exchange(m_state, std::move(next));
    Q_EMIT stateChanged(previous, m_state);
}

// Guards the loading, registering and deleting of the row: its id is made of the user and the
// device, so both must be real.
bool NotificationController::preconditions() const
{
    return m_isRealUser && !m_deviceId.isEmpty();
}

// The stored row is loaded first so that the registration compares against it and saves only a
// real difference. If the load fails, the state stays as it was and the registration goes on from
// there. The settings are taken by value because the coroutine still needs them after the await.
QCoro::Task<> NotificationController::setUpToasts(LocalPrefEntity prefs, QList<NotificationCalendar> calendars)
{
    QPointer<NotificationController> self(this);
    auto load = loadDeviceRow();
    co_await load;
    if (!self)
        co_return;
    // The device id doubles as the push token here. An empty one is passed as none, which makes
    // the registration return at once.
    registerDevice(m_deviceId.isEmpty() ? std::nullopt : std::optional<QString>(m_deviceId), prefs, calendars);
    desktop::setTaskbarBadge(0);
}

// A failed fetch leaves the state untouched, so the bare row or an earlier one stays in use.
QCoro::Task<> NotificationController::loadDeviceRow()
{
    if (!preconditions())
        co_return;
    QPointer<NotificationController> self(this);
    auto fetch = m_store.fetchNotificationRow(m_deviceId, m_userId);
    const Result<NotificationEntity> row = co_await fetch;
    if (self && !row.isFailure())
        setState(row.value());
}

// Gives the row now held, or none when there is no token, the preconditions fail or the save
// fails. The state moves on only after a successful save, so after a failure the next call still
// sees a difference and tries again.
std::optional<NotificationEntity> NotificationController::registerDevice(const std::optional<QString> &pushToken,
                                                                         const LocalPrefEntity &prefs,
                                                                         const QList<NotificationCalendar> &calendars)
{
    if (!pushToken || !preconditions())
        return std::nullopt;
    NotificationEntity row;
    row.id = notificationRowId(m_userId, m_deviceId);
    row.deviceId = m_deviceId;
    row.userId = m_userId;
    // The backend routes pushes for this value to the device channel.
    row.platform = text("windows");
    row.fcmToken = *pushToken;
    // A setting the user never touched counts as on.
    row.showTaskNotification = prefs.showTaskNotification.value_or(true);
    const MailPart gmail = mailPart(prefs, OAuthType::google);
    row.linkedGmails = gmail.linked;
    row.gmailServerCode = gmail.serverCodes;
    row.gmailNotificationImage = gmail.images;
    row.showGmailNotification = gmail.labels;
    const MailPart outlook = mailPart(prefs, OAuthType::microsoft);
    row.linkedOutlookMails = outlook.linked;
    row.outlookMailServerCode = outlook.serverCodes;
    row.outlookMailNotificationImage = outlook.images;
    row.showOutlookMailNotification = outlook.labels;
    const CalendarPart calendar = calendarPart(prefs, calendars);
    row.linkedGoogleCalendars = calendar.linked;
    row.gcalServerCode = calendar.serverCodes;
    row.gcalNotificationImage = calendar.images;
    row.showCalendarNotification = calendar.shown;
    const SlackPart slack = slackPart(prefs, nullptr);
    row.linkedSlackTeams = slack.linked;
    row.tokenSlackTeams = slack.tokenTeams;
    row.slackNotificationImage = slack.images;

    // Compares the complete row, so a change in any one column saves all of them. The sorted lists
    // above keep a mere change of order from counting.
    if (m_state && *m_state == row)
        return m_state;
    const Result<NotificationEntity> saved = m_store.saveNotificationRow(row);
    if (saved.isFailure())
        return std::nullopt;
    setState(saved.value());
    return m_state;
}

// Needs a held row for its id and does nothing without one. The label filters that the mail part
// also builds are not among the columns written here; they reach the row through the registration.
QCoro::Task<> NotificationController::syncGmailNotificationLinks(LocalPrefEntity prefs)
{
    if (!preconditions() || !m_state)
        co_return;
    const MailPart part = mailPart(prefs, OAuthType::google);
    auto update = m_store.updateGmailNotificationColumns(part.images, part.serverCodes, part.linked, m_state->id);
    // A failed update has been reported by the store; the next sync writes the columns again.
    const Result<bool> updated = co_await update;
    (void)updated;
}

QCoro::Task<> NotificationController::syncOutlookMailNotificationLinks(LocalPrefEntity prefs)
{
    if (!preconditions() || !m_state)
        co_return;
    const MailPart part = mailPart(prefs, OAuthType::microsoft);
    // The arguments come in another order than in the Gmail call. The pictures and the server
    // codes are both JSON objects, so swapping them would still compile.
    auto update = m_store.updateOutlookMailNotificationColumns(part.linked, m_state->id, part.images, part.serverCodes);
    // A failed update has been reported by the store; the next sync writes the columns again.
    const Result<bool> updated = co_await update;
    (void)updated;
}

// Writes the linked calendars with their codes and pictures. The per-calendar shown flags are
// built too but go to the row only through the registration.
QCoro::Task<> NotificationController::syncGoogleCalendarNotificationLinks(LocalPrefEntity prefs, QList<NotificationCalendar> calendars)
{
    if (!preconditions() || !m_state)
        co_return;
    const CalendarPart part = calendarPart(prefs, calendars);
    auto update = m_store.updateGoogleCalendarNotificationColumns(part.images, part.serverCodes, part.linked, m_state->id);
    // A failed update has been reported by the store; the next sync writes the columns again.
    const Result<bool> updated = co_await update;
    (void)updated;
}

// The one place where the Slack levels are built, because here the conversations with the member
// ids are at hand. Both arguments are held by value, so the pointer handed to the helper stays
// valid.
QCoro::Task<> NotificationController::syncSlackNotificationSettings(LocalPrefEntity prefs,
                                                                    QMap<QString, QList<NotificationConversation>> conversationsByTeam)
{
    if (!preconditions() || !m_state)
        co_return;
    const SlackPart part = slackPart(prefs, &conversationsByTeam);
    auto update = m_store.updateSlackNotificationColumns(part.linked, part.tokenTeams, m_state->id, part.levels, part.images);
    // A failed update has been reported by the store; the next sync writes the columns again.
    const Result<bool> updated = co_await update;
    (void)updated;
}

QCoro::Task<> NotificationController::syncTaskNotificationSetting(bool show)
{
    // The user is not checked again: a state exists only for a real user with a device id, as the
    // constructor, the load and the registration all require both. An unset value differs from
    // true and from false, so it is written in either case.
    if (m_deviceId.isEmpty() || !m_state || m_state->showTaskNotification == show)
        co_return;
    auto update = m_store.updateTaskNotificationColumn(m_state->id, show);
    // A failed update has been reported by the store; the next sync writes the columns again.
    const Result<bool> updated = co_await update;
    (void)updated;
}

// Only logs a failure, so a sign-out that awaits this is not stopped by it. No member is used
// after the await, hence no QPointer.
QCoro::Task<> NotificationController::forgetDevice()
{
    if (!preconditions())
        co_return;
    auto remove = m_store.deleteDeviceRow(m_userId, m_deviceId);
    const Result<bool> removed = co_await remove;
    if (removed.isFailure())
        qCWarning(lcNotifications).noquote() << "the device's notification row could not be deleted";
}

// All fields are checked into one flag and the message is dropped once at the end, so a single
// ill-typed field, such as a subtitle of 5, rejects the whole notification. The title and the body
// must be present as text, though they may be empty.
std::optional<PushedNotification> readPushedNotification(const QJsonObject &message)
{
    const QJsonObject payload = message.value(text("payload")).toObject();
    bool ok = payload.value(text("title")).isString() && payload.value(text("body")).isString();
    PushedNotification notification;
    notification.subtitle = optionalText(payload, text("subtitle"), &ok);
    notification.image = optionalText(payload, text("image"), &ok);
    // Checked for its type only; the value is not used.
    optionalText(payload, text("thread"), &ok);
    const QJsonValue badgeValue = payload.value(text("badge"));
    // An absent or null badge is allowed and stays none. Anything else that does not read as a
    // whole number rejects the message.
    if (const std::optional<qint64> whole = record::wholeNumberAs<qint64>(badgeValue))
        notification.badge = whole;
    else if (!badgeValue.isUndefined() && !badgeValue.isNull())
        ok = false;
    const QJsonValue dataValue = payload.value(text("data"));
    if (!dataValue.isUndefined() && !dataValue.isNull() && !dataValue.isObject())
        ok = false;
    if (!ok) {
        qCWarning(lcNotifications) << "dropped a pushed notification with missing or ill-typed fields";
        return std::nullopt;
    }
    // Absent data becomes an empty object and so an empty payload. Only a calendar reminder that
    // cannot be read throws, and it is dropped here so that the exception does not reach the
    // message handler.
    try {
        notification.navigation = navigationPayloadFromData(dataValue.toObject());
    } catch (const Error &error) {
        qCWarning(lcNotifications).noquote() << "dropped a pushed notification:" << error.message();
        return std::nullopt;
    }
    notification.title = payload.value(text("title")).toString();
    notification.body = payload.value(text("body")).toString();
    return notification;
}

void NotificationController::handlePushedNotification(const QJsonObject &message)
{
    std::optional<PushedNotification> notification = readPushedNotification(message);
    if (!notification)
        return;
    startTask(showNotificationToast(notification->badge, notification->body, notification->image,
                                    notification->navigation, notification->subtitle, notification->title),
              "showing a pushed notification");
}

// An empty title shows nothing and leaves the badge as it is. The picture is fetched first because
// the notification needs it as a local file, and the payload is filed only once the service has
// given an id.
QCoro::Task<> NotificationController::showNotificationToast(std::optional<qint64> badge, QString body,
                                                            std::optional<QString> pictureAddress, NavigationPayload payload,
                                                            std::optional<QString> subtitle, QString title)
{
    if (title.isEmpty())
        co_return;
    QPointer<NotificationController> self(this);
    DesktopNotification notification;
    notification.title = title;
    // Subtitle "Team" and body "Hello" give two lines, "Team" above "Hello"; without a subtitle
    // the body stands alone.
    notification.body = subtitle && !subtitle->isEmpty() ? QString(*subtitle + u'\n' + body) : body;
    if (pictureAddress && !pictureAddress->isEmpty()) {
        // Without its picture the notification still shows.
        auto fetch = m_pictures.fetch(QUrl(*pictureAddress));
        notification.picturePath = co_await fetch;
        if (!self)
            co_return;
    }
    QJsonObject payloadJson;
    for (auto it = payload.constBegin(); it != payload.constEnd(); ++it)
        payloadJson.insert(it.key(), it.value());
    const QString payloadText = QString::fromUtf8(QJsonDocument(payloadJson).toJson(QJsonDocument::Compact));
    auto shown = m_desktop->show(notification);
    const std::optional<uint> id = co_await shown;
    if (!self)
        co_return;
    // No id means the notification could not be shown, so there is nothing to click. If the
    // service hands out an id again, the new payload replaces the old one.
    if (id) {
        m_payloads.insert(*id, payloadText);
        Q_EMIT notificationShown(*id);
    }
    // Set whether or not the notification appeared. The 64-bit count is limited before it is
    // narrowed to int: -3 gives 0, 5,000,000 gives 1,000,000, and no badge gives 0.
    desktop::setTaskbarBadge(int(std::clamp<qint64>(badge.value_or(0), 0, 1'000'000)));
}

// No payload still brings up the window and sets the pending target to none, replacing an older
// one. A payload that is not a JSON object ends the call before anything is changed or shown.
void NotificationController::routeTappedNotification(const std::optional<QString> &payloadText)
{
    std::optional<NavigationPayload> payload;
    if (payloadText) {
        const QJsonDocument document = QJsonDocument::fromJson(payloadText->toUtf8());
        if (!document.isObject()) {
            qCWarning(lcNotifications) << "a clicked notification carried no readable payload";
            return;
        }
        NavigationPayload map;
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), it.value().isString() ? it.value().toString() : it.value().toVariant().toString());
        payload = map;
    }
    // The target is set before the window is shown, so that the shell already finds it when it
    // comes to the front.
    pendingNavigationPayload().setValue(payload);
    if (m_hooks.storePayload && payload)
        m_hooks.storePayload(*payload);
    if (m_hooks.showMainWindow)
        m_hooks.showMainWindow();
    const QString type = payload ? payload->value(text("type")) : QString();
    static const QHash<QString, QString> events{{text("slack"), text("notification_slack")},
                                                {text("task"), text("notification_task")},
                                                {text("gcal"), text("notification_google_calendar")},
                                                {text("gmail"), text("notification_gmail")}};
    // Types without an entry, including the empty one, send no usage event. The event runs as a
    // task of its own, so the click does not wait for it.
    if (events.contains(type)) {
        startTask(trackEvent(events.value(type)), "notification usage event");
    }
}

} // namespace quorin
