/*
 * Loads the calendars by account, gives each one colours and publishes the map. Signed out, the
 * map comes from two bundled JSON files; for a real user the cached map may be shown first and the
 * services' answer then replaces it. Both ways end in applyCalendars, which carries colours over
 * from the map shown before, so a calendar keeps its look across loads. The shared load flags
 * report how a service load went, because the returned result holds no failure for it. Loads
 * outlive their waits by holding the controller, and check that it is still mounted before
 * publishing.
 */
#include "app/features/calendar/application/calendar_list_controller.h"

#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/left_from_error.h"
#include "app/core/start_task.h"
#include "app/features/calendar/data/calendar_cache.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/calendar_repository.h"
#include "app/features/calendar/data/demo_accounts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace quorin {

namespace {

const QString kDemoGoogleCalendarsAsset = QStringLiteral("assets/mock/calendar/google/calendars.json");
const QString kDemoOutlookCalendarsAsset = QStringLiteral("assets/mock/calendar/microsoft/calendars.json");
const QString kWhite = QStringLiteral("#ffffff");

// The key serves only to name the source in the error. An empty text fails to parse and throws
// like any other bad JSON.
QJsonArray jsonList(const QString &text, const QString &key)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw FormatError(QStringLiteral("%1 is not a JSON list").arg(key));
    return document.array();
}

// Draws from 0 up to bound - 1, so the bound must be positive.
int randomDraw(int bound)
{
    return static_cast<int>(QRandomGenerator::global()->bounded(bound));
}

} // namespace

// The order matters to a fixed draw: the free colours are offered in this order and the draw is an
// index into them.
const std::array<QString, 12> &calendarPalette()
{
    static const std::array<QString, 12> palette{
        QStringLiteral("#f44336"), QStringLiteral("#ff5722"), QStringLiteral("#ff9800"), QStringLiteral("#ffeb3b"),
        QStringLiteral("#8bc34a"), QStringLiteral("#4caf50"), QStringLiteral("#009688"), QStringLiteral("#03a9f4"),
        QStringLiteral("#3f51b5"), QStringLiteral("#673ab7"), QStringLiteral("#9c27b0"), QStringLiteral("#795548")};
    return palette;
}

// Fills only the colours the calendar lacks: first from its previous copy, otherwise with the
// drawn background and a white foreground. A calendar that has a background but no foreground
// keeps its background, yet still uses up a draw.
CalendarEntity assignCalendarColors(const CalendarEntity &calendar, const std::optional<CalendarEntity> &previous,
                                    QStringList &usedColors, const PaletteDraw &draw)
{
    // A complete calendar draws nothing and leaves the used colours as they are.
    if (!calendar.backgroundColor.isEmpty() && !calendar.foregroundColor.isEmpty())
        return calendar;
    QStringList free;
    for (const QString &color : calendarPalette()) {
        // Compared as text, so a used colour in capital letters does not block its palette entry.
        if (!usedColors.contains(color))
            free.append(color);
    }
    // Once all twelve colours are used the whole palette is offered again, so colours repeat
    // rather than run out.
    if (free.isEmpty()) {
        for (const QString &color : calendarPalette())
            free.append(color);
    }
    const PaletteDraw pick = draw ? draw : PaletteDraw(randomDraw);
    // The bound protects the lookup from a supplied draw outside the range: with 9 free colours a
    // draw of 20 takes index 8, and -3 takes index 0. If only the first two palette colours are
    // used, a draw of 0 gives "#ff9800".
    const QString drawn = free.at(qBound(0, pick(int(free.size())), int(free.size()) - 1));
    // The draw counts as used whether or not this calendar keeps it.
    usedColors.append(drawn);

    QString background = calendar.backgroundColor;
    if (background.isEmpty())
        background = previous ? previous->backgroundColor : drawn;
    QString foreground = calendar.foregroundColor;
    if (foreground.isEmpty())
        foreground = previous ? previous->foregroundColor : kWhite;
    return calendar.withColors(background, foreground);
}

QList<CalendarEntity> flattenedCalendars(const CalendarsByAccount &calendars)
{
    QList<CalendarEntity> all;
    for (const QList<CalendarEntity> &list : calendars)
        all.append(list);
    return all;
}

CalendarEntity demoGoogleCalendarFromJson(const QJsonObject &item)
{
    // Missing keys read as empty strings. Empty colours are allowed here, because applyCalendars
    // fills them in.
    CalendarEntity calendar;
    calendar.id = item.value(QStringLiteral("id")).toString();
    calendar.name = item.value(QStringLiteral("summary")).toString();
    calendar.backgroundColor = item.value(QStringLiteral("backgroundColor")).toString();
    calendar.foregroundColor = item.value(QStringLiteral("foregroundColor")).toString();
    calendar.owned = item.value(QStringLiteral("accessRole")).toString() == u"owner";
    calendar.email = QString::fromLatin1(kDemoGoogleCalendarAccount);
    calendar.modifiable = true;
    calendar.shareable = true;
    calendar.removable = true;
    calendar.type = CalendarEntityType::google;
    return calendar;
}

// The colour comes from the position in the file: 0, 1 and 2 take the three listed, and any later
// position repeats the last. With both colours set, such a calendar never takes part in the
// palette draw.
CalendarEntity demoOutlookCalendarFromJson(const QJsonObject &item, int position)
{
    static const QStringList colors{QStringLiteral("#009688"), QStringLiteral("#ff9800"), QStringLiteral("#f44336")};
    CalendarEntity calendar;
    calendar.id = item.value(QStringLiteral("id")).toString();
    calendar.name = item.value(QStringLiteral("name")).toString();
    calendar.backgroundColor = colors.at(qBound(0, position, int(colors.size()) - 1));
    calendar.foregroundColor = kWhite;
    // A missing owner object reads as an empty address instead of failing.
    const QString owner = item.value(QStringLiteral("owner")).toObject().value(QStringLiteral("address")).toString();
    calendar.owned = owner == QLatin1String(kDemoMicrosoftCalendarAccount);
    // Filed under the demo Microsoft account, so read through it.
    calendar.email = QString::fromLatin1(kDemoMicrosoftCalendarAccount);
    calendar.modifiable = true;
    calendar.shareable = true;
    calendar.removable = true;
    calendar.type = CalendarEntityType::microsoft;
    return calendar;
}

ValueNotifier<std::optional<bool>> &calendarListLoadingNotifier()
{
    return shellNotifiers().loads.calendarList.loading;
}

// Empty while a load runs, then true or false for how the services phase ended.
ValueNotifier<std::optional<bool>> &calendarListLoadedNotifier()
{
    return shellNotifiers().loads.calendarList.result;
}

state::AsyncValue<CalendarsByAccount> CalendarListController::build()
{
    m_repository = ref().watch(calendarRepositoryProvider);
    m_cache = ref().watch(driftCalendarDatasourceProvider);
    m_session = ref().watch(calendarListSessionProvider);
    // Fixed until the next rebuild, whereas loadCalendars asks the session afresh whether the
    // preferences are loaded. Without a session reader the user counts as signed out.
    m_realUser = m_session && m_session().realUser;
    // Building does not load: a new repository or user starts from nothing.
    return state::AsyncValue<CalendarsByAccount>::data(CalendarsByAccount());
}

CalendarsByAccount CalendarListController::calendars() const
{
    // A state without a value gives an empty map, so callers need not tell the cases apart.
    const state::AsyncValue<CalendarsByAccount> *current = stateOrNull();
    if (!current || !current->valueOrNull())
        return CalendarsByAccount();
    return *current->valueOrNull();
}

// Replaces the whole map: an account missing from the given one disappears from the state. The
// previous map is used only to look up colours.
void CalendarListController::applyCalendars(const CalendarsByAccount &calendars, bool fromCache)
{
    const CalendarsByAccount previous = this->calendars();
    // One list is shared by all accounts, starting with the backgrounds now shown. Each draw adds
    // to it, so new calendars get different colours while free ones remain.
    QStringList usedColors;
    for (const QList<CalendarEntity> &list : previous) {
        for (const CalendarEntity &calendar : list)
            usedColors.append(calendar.backgroundColor);
    }
    CalendarsByAccount next;
    for (auto it = calendars.cbegin(); it != calendars.cend(); ++it) {
        // Matches are sought within the same account, so an equal id under another account does
        // not lend its colours.
        const QList<CalendarEntity> before = previous.value(it.key());
        QList<CalendarEntity> colored;
        for (const CalendarEntity &calendar : it.value()) {
            std::optional<CalendarEntity> match;
            for (const CalendarEntity &candidate : before) {
                if (candidate.id == calendar.id) {
                    match = candidate;
                    break;
                }
            }
            colored.append(assignCalendarColors(calendar, match, usedColors, m_draw));
        }
        next.insert(it.key(), colored);
    }
    setState(state::AsyncValue<CalendarsByAccount>::data(next));
    // A list that came from the cache is not written back, and demonstration calendars never reach
    // it.
    if (!fromCache && m_realUser && m_cache) {
        // The write keeps its cache alive, whatever becomes of this controller meanwhile.
        auto writing = [](std::shared_ptr<DriftCalendarDatasource> cache, CalendarsByAccount calendars) -> QCoro::Task<> {
            // The cache and the map are parameters, not captures: the coroutine's frame owns them,
            // while the lambda object is gone when the statement ends.
            auto caching = cache->cacheCalendars(std::move(calendars));
            co_await caching;
        }(m_cache, next);
        // Not awaited, so publishing the list does not depend on the cache write.
        startTask(std::move(writing), "caching the calendar list");
    }
}

QCoro::Task<Result<std::optional<QStringList>>> CalendarListController::loadDemoCalendars()
{
    // Keeps the controller alive across the waits, since members are used after them.
    const auto keep = shared_from_this();
    QJsonArray google;
    QJsonArray outlook;
    try {
        // Both reads are started before the first is awaited, so they overlap.
        auto readingGoogle = AssetBundle::instance().loadString(kDemoGoogleCalendarsAsset);
        auto readingOutlook = AssetBundle::instance().loadString(kDemoOutlookCalendarsAsset);
        const QString googleText = co_await readingGoogle;
        const QString outlookText = co_await readingOutlook;
        google = jsonList(googleText, kDemoGoogleCalendarsAsset);
        outlook = jsonList(outlookText, kDemoOutlookCalendarsAsset);
    } catch (...) {
        // Nothing has been published yet, so an unreadable or malformed asset leaves the shown
        // calendars as they were.
        co_return leftFromError<std::optional<QStringList>>();
    }
    // A disposed controller answers with no accounts rather than a failure.
    if (!mounted())
        co_return Result<std::optional<QStringList>>(std::nullopt);
    QList<CalendarEntity> googleCalendars;
    for (const QJsonValue &item : google)
        googleCalendars.append(demoGoogleCalendarFromJson(item.toObject()));
    QList<CalendarEntity> outlookCalendars;
    for (int i = 0; i < outlook.size(); ++i)
        outlookCalendars.append(demoOutlookCalendarFromJson(outlook.at(i).toObject(), i));
    CalendarsByAccount demo;
    demo.insert(QString::fromLatin1(kDemoGoogleCalendarAccount), googleCalendars);
    demo.insert(QString::fromLatin1(kDemoMicrosoftCalendarAccount), outlookCalendars);
    applyCalendars(demo);
    co_return Result<std::optional<QStringList>>(std::optional<QStringList>(demo.keys()));
}

// Returns the account keys of the new list, or none when the service load failed or the controller
// was disposed. A Failure comes back only for preferences that are not loaded or demonstration
// assets that cannot be read.
QCoro::Task<Result<std::optional<QStringList>>> CalendarListController::loadCalendars()
{
    const auto keep = shared_from_this();
    if (!m_realUser) {
        auto loading = loadDemoCalendars();
        Result<std::optional<QStringList>> loaded = co_await loading;
        co_return loaded;
    }
    const CalendarListSession session = m_session ? m_session() : CalendarListSession();
    // Decided before the flags are touched, so they keep the outcome of the last load.
    if (!session.preferencesLoaded)
        co_return Result<std::optional<QStringList>>(Failure::empty());

    // The flags stay with the set that was current when this load began.
    const std::shared_ptr<ShellNotifiers> notifiers = currentShellNotifiers();
    LoadState &flags = notifiers->loads.calendarList;
    // Cleared before loading is set, so an old result never stands beside a load that has just
    // begun.
    flags.result.setValue(std::nullopt);
    flags.loading.setValue(true);

    if (m_cache) {
        // A rebuild during the read may replace the member; this copy keeps the cache being read
        // alive.
        const std::shared_ptr<DriftCalendarDatasource> cache = m_cache;
        std::optional<CalendarsByAccount> cached;
        try {
            auto reading = cache->getCalendars();
            cached = co_await reading;
        } catch (...) {
            // An unreadable cache only means the services' answer is the first shown.
        }
        if (!mounted())
            co_return Result<std::optional<QStringList>>(std::nullopt);
        // Dropped when another load's services phase ended meanwhile.
        if (cached && !flags.result.value().has_value() && flags.loading.value() == std::optional<bool>(true))
            applyCalendars(*cached, true);
    }

    // Taken after the cache read, so a repository replaced during that wait is the one asked, and
    // held through the fetch.
    const std::shared_ptr<CalendarRepository> repository = m_repository;
    if (!repository) {
        // Having no repository ends like a failed fetch: the flags say so, and the result is
        // merely empty.
        flags.result.setValue(false);
        flags.loading.setValue(false);
        co_return Result<std::optional<QStringList>>(std::nullopt);
    }
    auto fetching = repository->getCalendars();
    const Result<CalendarsByAccount> fetched = co_await fetching;
    if (fetched.isFailure()) {
        // The calendars already shown, cached ones included, stay in place.
        flags.result.setValue(false);
        flags.loading.setValue(false);
        co_return Result<std::optional<QStringList>>(std::nullopt);
    }
    // Set before the mounted check, because the flags are shared and must leave the loading state
    // even if this controller is gone.
    flags.result.setValue(true);
    flags.loading.setValue(false);
    if (!mounted())
        co_return Result<std::optional<QStringList>>(std::nullopt);
    // Calendars shown from the cache are now the previous ones, so an answer without colours takes
    // theirs. This call also writes the new list to the cache.
    applyCalendars(fetched.value());
    co_return Result<std::optional<QStringList>>(std::optional<QStringList>(fetched.value().keys()));
}

const state::NotifierProvider<CalendarListController> calendarListControllerProvider{
    QStringLiteral("calendarListControllerProvider")};

} // namespace quorin
