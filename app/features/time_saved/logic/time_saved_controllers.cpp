#include "app/features/time_saved/logic/time_saved_controllers.h"

#include "app/core/analytics/analytics.h"
#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/start_task.h"
#include "app/features/time_saved/data/user_action_switch_repository.h"
#include "app/features/time_saved/logic/time_saved_session.h"
#include "app/features/time_saved/logic/time_saved_statistics.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>

#include <cmath>

namespace quorin {

namespace {


QString periodFileName(TimeSavedViewType period)
{
    static const char *const names[] = {"last7days", "last14days", "last28days", "last12weeks", "last12months",
                                        "thisWeek",  "thisMonth",  "thisYear",   "total"};
    return QString::fromLatin1(names[int(period)]);
}

constexpr char kDemoTotalAsset[] = "assets/mock/time_saved/user_action_switch_count.json";

QJsonArray parseDemoArray(const QString &text, const QString &key)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw FormatError(key + QStringLiteral(" holds no JSON array"));
    return document.array();
}

// Starts the controller's load after the current frame, while it is still mounted: a
// load that ends at once must not publish before the build's own first state. A real
// user's counts wait for the preferences, which may load after the controller is built.
template <typename Controller>
void loadAfterBuild(const std::shared_ptr<Controller> &controller, const std::shared_ptr<TimeSavedSessionPort> &port,
                    bool realUser)
{
    const std::weak_ptr<Controller> weak = controller;
    const std::weak_ptr<TimeSavedSessionPort> weakPort = port;
    QTimer::singleShot(0, QCoreApplication::instance(), [weak, weakPort, realUser] {
        const std::shared_ptr<Controller> alive = weak.lock();
        const std::shared_ptr<TimeSavedSessionPort> session = weakPort.lock();
        if (!alive || !alive->mounted() || !session)
            return;
        if (!realUser) {
            startTask(alive->loadDemo(), "loading demo switch counts");
            return;
        }
        if (session->current().preferencesLoaded) {
            startTask(alive->load(), "loading switch counts");
            return;
        }
        // The subscription closes itself once the preferences are there.
        auto waiting = std::make_shared<ValueNotifier<quint64>::Subscription>();
        *waiting = session->changed.listen([weak, weakPort, waiting] {
            const std::shared_ptr<Controller> later = weak.lock();
            const std::shared_ptr<TimeSavedSessionPort> port = weakPort.lock();
            if (!later || !later->mounted() || !port) {
                waiting->close();
                return;
            }
            if (!port->current().preferencesLoaded)
                return;
            waiting->close();
            startTask(later->load(), "loading switch counts");
        });
    });
}

SwitchCounts withoutUnattributable(SwitchCounts list)
{
    list.removeIf([](const UserActionSwitchCountEntity &entry) {
        return isUnattributableAction(entry.prevAction) || isUnattributableAction(entry.nextAction);
    });
    return list;
}

} // namespace

const state::Provider<std::shared_ptr<TimeSavedFigures>> timeSavedFiguresProvider{
    QStringLiteral("timeSavedFiguresProvider"), [](state::Ref &) { return std::make_shared<TimeSavedFigures>(); }};

TimeSavedViewType currentTimeSavedViewType()
{
    return currentShellNotifiers()->timeSavedViewType.value();
}

void chooseTimeSavedViewType(state::ProviderContainer &container, TimeSavedViewType period)
{
    currentShellNotifiers()->timeSavedViewType.setValue(period);
    if (container.isDisposed())
        return;
    const std::shared_ptr<TimeSavedSessionPort> port = container.read(timeSavedSessionProvider);
    if (port->updatePrefs)
        port->updatePrefs(TimeSavedPrefChange{std::nullopt, std::nullopt, period});
}

QDate timeSavedReferenceDate(const TimeSavedSession &session)
{
    if (session.userCreatedAt && session.userCreatedAt->isValid())
        return session.userCreatedAt->toLocalTime().date();
    return QDate::currentDate();
}

QCoro::Task<TimeSavedBuckets> loadDemoBuckets(TimeSavedViewType period, QDate reference)
{
    const QString key = QStringLiteral("assets/mock/time_saved/by_view_type/") + periodFileName(period) + QStringLiteral(".json");
    auto reading = AssetBundle::instance().loadString(key);
    const QString text = co_await reading;
    QList<TimeSavedDemoBucket> fileBuckets;
    for (TimeSavedDemoBucket &bucket : timeSavedDemoBucketsFromJson(parseDemoArray(text, key))) {
        const auto same = std::find_if(fileBuckets.begin(), fileBuckets.end(),
                                       [&](const TimeSavedDemoBucket &held) { return held.date == bucket.date; });
        if (same != fileBuckets.end())
            same->list = std::move(bucket.list);
        else
            fileBuckets.append(std::move(bucket));
    }
    const QList<QDateTime> dates = timeSavedBucketDates(period, reference);
    TimeSavedBuckets buckets;
    const qsizetype shown = std::min(dates.size(), fileBuckets.size());
    for (qsizetype index = 0; index < dates.size(); ++index) {
        const qsizetype fromFile = index - (dates.size() - shown);
        TimeSavedBucket bucket;
        bucket.date = dates.at(index);
        if (fromFile >= 0)
            bucket.list = withoutUnattributable(fileBuckets.at(fileBuckets.size() - shown + fromFile).list);
        buckets.append(std::move(bucket));
    }
    co_return buckets;
}

// ---------------------------------------------------------------------------------

SwitchCounts UserActionSwitchListController::build()
{
    ref().watch(userActionSwitchRepositoryProvider);
    const std::shared_ptr<TimeSavedSessionPort> port = ref().read(timeSavedSessionProvider);
    auto self = std::static_pointer_cast<UserActionSwitchListController>(shared_from_this());
    loadAfterBuild(self, port, port->current().realUser);
    return {};
}

QCoro::Task<> UserActionSwitchListController::load()
{
    auto keepAlive = shared_from_this();
    const TimeSavedSession session = ref().read(timeSavedSessionProvider)->current();
    if (!session.realUser || !session.preferencesLoaded)
        co_return;
    const QList<QDateTime> dates = timeSavedBucketDates(m_period, timeSavedReferenceDate(session));
    if (dates.isEmpty())
        co_return;
    const std::shared_ptr<UserActionSwitchRepository> repository = ref().read(userActionSwitchRepositoryProvider);
    m_loading.setValue(true);
    const QDateTime began = CountedSwitches::loadBegins();
    auto fetching = repository->fetchCounts(dates.first(), session.userId, began);
    const Result<SwitchCounts> counts = co_await fetching;
    if (!mounted())
        co_return;
    m_loading.setValue(false);
    if (!counts.isValue())
        co_return;
    if (std::optional<SwitchCounts> shown = m_counted.loaded(counts.value(), began))
        publish(std::move(*shown));
}

QCoro::Task<> UserActionSwitchListController::loadDemo()
{
    auto keepAlive = shared_from_this();
    const TimeSavedSession session = ref().read(timeSavedSessionProvider)->current();
    auto loading = loadDemoBuckets(m_period, timeSavedReferenceDate(session));
    const TimeSavedBuckets buckets = co_await loading;
    if (!mounted())
        co_return;
    SwitchCounts merged;
    for (const TimeSavedBucket &bucket : buckets) {
        for (const UserActionSwitchCountEntity &entry : bucket.list) {
            const auto held = std::find_if(merged.begin(), merged.end(),
                                           [&](const UserActionSwitchCountEntity &known) { return known.id() == entry.id(); });
            if (held == merged.end()) {
                merged.append(entry);
            } else {
                held->count += entry.count;
                held->totalLowFocusDuration += entry.totalLowFocusDuration;
            }
        }
    }
    publish(std::move(merged));
}

void UserActionSwitchListController::publish(SwitchCounts list)
{
    SwitchCounts shown = publishableCounts(std::move(list));
    const double hours = timeSavedHours(shown);
    setState(std::move(shown));
    // Only the period on screen speaks for the title bar's amount.
    if (mounted() && m_period == currentTimeSavedViewType())
        ref().read(timeSavedFiguresProvider)->periodHoursSaved.setValue(hours);
}

QCoro::Task<std::optional<UserActionSwitchEntity>> UserActionSwitchListController::addSwitch(UserActionEntity next,
                                                                                             std::optional<UserActionEntity> previous,
                                                                                             SwitchSeen seen)
{
    auto keepAlive = shared_from_this();
    if (!previous || isUnattributableAction(*previous))
        co_return std::nullopt;
    if (!previous->createdAt || !next.createdAt || !(*previous->createdAt < *next.createdAt))
        co_return std::nullopt;
    const TimeSavedSession session = ref().read(timeSavedSessionProvider)->current();
    if (!session.realUser)
        co_return std::nullopt;
    UserActionSwitchEntity entity;
    entity.id = userActionSwitchId(*previous, next);
    entity.userId = session.userId;
    entity.createdAt = QDateTime::currentDateTime();
    entity.prevAction = *previous;
    entity.nextAction = next;
    const std::shared_ptr<UserActionSwitchRepository> repository = ref().read(userActionSwitchRepositoryProvider);
    auto saving = repository->saveSwitch(entity);
    const Result<UserActionSwitchEntity> saved = co_await saving;
    if (saved.isValue() && mounted()) {
        m_lastCounted = next;
        if (seen == SwitchSeen::recordedHere) {
            if (std::optional<SwitchCounts> shown = m_counted.added(state(), entity))
                publish(std::move(*shown));
        } else {
            // Stored before it was announced, maybe before a load that began since: the
            // backend's count says whether it is counted.
            startTask(load(), "loading switch counts");
        }
    }
    co_return entity;
}

// ---------------------------------------------------------------------------------

SwitchCounts TotalUserActionSwitchListController::build()
{
    ref().watch(userActionSwitchRepositoryProvider);
    const std::shared_ptr<TimeSavedSessionPort> port = ref().read(timeSavedSessionProvider);
    auto self = std::static_pointer_cast<TotalUserActionSwitchListController>(shared_from_this());
    loadAfterBuild(self, port, port->current().realUser);
    return {};
}

QCoro::Task<> TotalUserActionSwitchListController::load()
{
    auto keepAlive = shared_from_this();
    const TimeSavedSession session = ref().read(timeSavedSessionProvider)->current();
    if (!session.realUser || !session.preferencesLoaded)
        co_return;
    const QDateTime start(QDate::currentDate().addDays(-userAgeInDays(session.userCreatedAt)), QTime(0, 0));
    const std::shared_ptr<UserActionSwitchRepository> repository = ref().read(userActionSwitchRepositoryProvider);
    const QDateTime began = CountedSwitches::loadBegins();
    auto fetching = repository->fetchCounts(start, session.userId, began);
    const Result<SwitchCounts> counts = co_await fetching;
    if (!mounted() || counts.isFailure())
        co_return;
    std::optional<SwitchCounts> shown = m_counted.loaded(counts.value(), began);
    if (!shown)
        co_return;
    publish(std::move(*shown));
    const double money = timeSavedHours(state()) * storedHourlyWage(session);
    startTask(identifyUser(session.userId, session.userEmail, qint64(std::llround(money))), "reporting the money saved");
}

QCoro::Task<> TotalUserActionSwitchListController::loadDemo()
{
    auto keepAlive = shared_from_this();
    const QString key = QString::fromLatin1(kDemoTotalAsset);
    auto reading = AssetBundle::instance().loadString(key);
    const QString text = co_await reading;
    if (!mounted())
        co_return;
    publish(userActionSwitchCountsFromJson(parseDemoArray(text, key), key));
}

void TotalUserActionSwitchListController::publish(SwitchCounts list)
{
    SwitchCounts shown = publishableCounts(std::move(list));
    const double hours = timeSavedHours(shown);
    setState(std::move(shown));
    if (mounted())
        ref().read(timeSavedFiguresProvider)->totalHoursSaved.setValue(hours);
}

void TotalUserActionSwitchListController::addSwitch(const UserActionSwitchEntity &entity)
{
    if (!entity.isContextChange() || !mounted())
        return;
    if (std::optional<SwitchCounts> shown = m_counted.added(state(), entity))
        publish(std::move(*shown));
}

// ---------------------------------------------------------------------------------

std::optional<SwitchCounts> CountedSwitches::loaded(SwitchCounts answer, const QDateTime &began)
{
    if (m_shownBegan.isValid() && began < m_shownBegan)
        return std::nullopt;
    m_shownBegan = began;
    // The load counted what was made before it began.
    m_added.removeIf([&](const UserActionSwitchEntity &counted) { return counted.createdAt < began; });
    for (const UserActionSwitchEntity &counted : std::as_const(m_added))
        answer = withSwitchCounted(std::move(answer), counted.prevAction, counted.nextAction,
                                   lowFocusSeconds(counted.prevAction, counted.nextAction));
    return answer;
}

std::optional<SwitchCounts> CountedSwitches::added(const SwitchCounts &shown, const UserActionSwitchEntity &counted)
{
    if (m_shownBegan.isValid() && counted.createdAt < m_shownBegan)
        return std::nullopt;
    m_added.append(counted);
    return withSwitchCounted(shown, counted.prevAction, counted.nextAction, lowFocusSeconds(counted.prevAction, counted.nextAction));
}

// ---------------------------------------------------------------------------------

TimeSavedBuckets TimeSavedListController::build()
{
    ref().watch(userActionSwitchRepositoryProvider);
    const std::shared_ptr<TimeSavedSessionPort> port = ref().read(timeSavedSessionProvider);
    auto self = std::static_pointer_cast<TimeSavedListController>(shared_from_this());
    loadAfterBuild(self, port, port->current().realUser);
    return {};
}

QCoro::Task<> TimeSavedListController::load()
{
    auto keepAlive = shared_from_this();
    const TimeSavedSession session = ref().read(timeSavedSessionProvider)->current();
    if (!session.realUser || !session.preferencesLoaded)
        co_return;
    const QList<QDateTime> dates = timeSavedBucketDates(m_period, timeSavedReferenceDate(session));
    const std::shared_ptr<UserActionSwitchRepository> repository = ref().read(userActionSwitchRepositoryProvider);
    m_loading.setValue(true);
    // Every bucket's request is under way before the first is awaited.
    std::vector<QCoro::Task<Result<SwitchCounts>>> fetching;
    fetching.reserve(dates.size());
    for (qsizetype index = 0; index < dates.size(); ++index) {
        const std::optional<QDateTime> end = index + 1 < dates.size() ? std::optional(dates.at(index + 1)) : std::nullopt;
        fetching.push_back(repository->fetchCounts(dates.at(index), session.userId, end));
    }
    TimeSavedBuckets buckets;
    for (qsizetype index = 0; index < dates.size(); ++index) {
        const Result<SwitchCounts> counts = co_await fetching[std::size_t(index)];
        TimeSavedBucket bucket;
        bucket.date = dates.at(index);
        bucket.failed = counts.isFailure();
        if (counts.isValue())
            bucket.list = withoutUnattributable(counts.value());
        buckets.append(std::move(bucket));
    }
    if (!mounted())
        co_return;
    m_loading.setValue(false);
    setState(std::move(buckets));
}

QCoro::Task<> TimeSavedListController::loadDemo()
{
    auto keepAlive = shared_from_this();
    const TimeSavedSession session = ref().read(timeSavedSessionProvider)->current();
    auto loading = loadDemoBuckets(m_period, timeSavedReferenceDate(session));
    TimeSavedBuckets buckets = co_await loading;
    if (!mounted())
        co_return;
    setState(std::move(buckets));
}

SwitchCounts TimeSavedListController::aggregatedCounts() const
{
    QList<SwitchCounts> lists;
    if (const TimeSavedBuckets *buckets = stateOrNull()) {
        for (const TimeSavedBucket &bucket : *buckets)
            lists.append(bucket.list);
    }
    return aggregateCounts(lists);
}

const state::NotifierFamily<TimeSavedViewType, UserActionSwitchListController> userActionSwitchListControllerProvider{
    QStringLiteral("userActionSwitchListControllerProvider")};
const state::NotifierProvider<TotalUserActionSwitchListController> totalUserActionSwitchListControllerProvider{
    QStringLiteral("totalUserActionSwitchListControllerProvider")};
const state::NotifierFamily<TimeSavedViewType, TimeSavedListController> timeSavedListControllerProvider{
    QStringLiteral("timeSavedListControllerProvider")};

} // namespace quorin
