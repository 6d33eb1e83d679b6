#pragma once

// The switch counts the time-saved screens show: per period, split into chart buckets,
// and over all time; and the hours saved last published by them.

#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/core/time_saved_view_type.h"
#include "app/features/time_saved/data/time_saved_records.h"

#include <QDateTime>
#include <QList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quorin {

class UserActionSwitchRepository;
struct TimeSavedSession;

using SwitchCounts = QList<UserActionSwitchCountEntity>;

// The hours saved as last published: by the list of the period on screen, and by the
// all-time list.
struct TimeSavedFigures {
    ValueNotifier<double> periodHoursSaved{0.0};
    ValueNotifier<double> totalHoursSaved{0.0};
};
// "timeSavedFiguresProvider"
extern const state::Provider<std::shared_ptr<TimeSavedFigures>> timeSavedFiguresProvider;

// The period the time-saved screens show now (the shell's notifier, which the shell sets
// at start; screens that follow it listen to that notifier).
TimeSavedViewType currentTimeSavedViewType();
// Sets the period and stores it as the last one chosen.
void chooseTimeSavedViewType(state::ProviderContainer &container, TimeSavedViewType period);

// The switches a list of counts added itself, against the loads of its counts. A load
// counts the switches made before it began: its answer lacks a switch added since, which
// is counted once more on top of it; a load that began after a switch answers with it.
// An answer of a load older than the one shown is dropped.
class CountedSwitches {
public:
    // Now, as the end of the counts a load about to begin asks for.
    static QDateTime loadBegins() { return QDateTime::currentDateTime(); }
    // The answer of a load that began at `began` with the switches it lacks, or none
    // when a later load's answer is shown already.
    std::optional<SwitchCounts> loaded(SwitchCounts answer, const QDateTime &began);
    // The shown counts with `counted` added, or none when they hold it already.
    std::optional<SwitchCounts> added(const SwitchCounts &shown, const UserActionSwitchEntity &counted);

private:
    QDateTime m_shownBegan;
    QList<UserActionSwitchEntity> m_added;
};

// The counts of each pair of contexts within one period.
class UserActionSwitchListController : public state::Notifier<SwitchCounts> {
public:
    explicit UserActionSwitchListController(TimeSavedViewType period) : m_period(period) {}

    SwitchCounts build() override;

    // Where a switch became known: recorded on this device, or from a last action that
    // arrived (another device's, or this one's again after a failed save).
    enum class SwitchSeen { recordedHere, lastActionArrived };
    // Counts the switch from `previous` to `next` and stores it; gives the switch (also
    // when the save failed) or none when there is nothing to count.
    QCoro::Task<std::optional<UserActionSwitchEntity>> addSwitch(UserActionEntity next, std::optional<UserActionEntity> previous,
                                                                 SwitchSeen seen = SwitchSeen::recordedHere);
    // Sorts, drops unattributable pairs, publishes and updates the hours saved.
    void publish(SwitchCounts list);
    QCoro::Task<> load();

    TimeSavedViewType period() const { return m_period; }
    ValueNotifier<bool> &isLoading() { return m_loading; }
    const std::optional<UserActionEntity> &lastCountedAction() const { return m_lastCounted; }

    QCoro::Task<> loadDemo();

private:
    TimeSavedViewType m_period;
    ValueNotifier<bool> m_loading{false};
    std::optional<UserActionEntity> m_lastCounted;
    CountedSwitches m_counted;
};

class TotalUserActionSwitchListController : public state::Notifier<SwitchCounts> {
public:
    SwitchCounts build() override;

    // Adds a stored switch between two contexts to the list (nothing for the same context).
    void addSwitch(const UserActionSwitchEntity &entity);
    void publish(SwitchCounts list);
    QCoro::Task<> load();
    QCoro::Task<> loadDemo();

private:
    CountedSwitches m_counted;
};

// One chart bucket: from its date to the next bucket's (or now). A bucket whose counts
// could not be fetched is marked failed, so it is not drawn as nothing saved.
struct TimeSavedBucket {
    QDateTime date;
    SwitchCounts list;
    bool failed = false;
    bool operator==(const TimeSavedBucket &) const = default;
};
using TimeSavedBuckets = QList<TimeSavedBucket>;

class TimeSavedListController : public state::Notifier<TimeSavedBuckets> {
public:
    explicit TimeSavedListController(TimeSavedViewType period) : m_period(period) {}

    TimeSavedBuckets build() override;
    QCoro::Task<> load();
    // One entry per pair over every bucket (not sorted).
    SwitchCounts aggregatedCounts() const;

    TimeSavedViewType period() const { return m_period; }
    ValueNotifier<bool> &isLoading() { return m_loading; }

    QCoro::Task<> loadDemo();

private:
    TimeSavedViewType m_period;
    ValueNotifier<bool> m_loading{false};
};

// "userActionSwitchListControllerProvider", "totalUserActionSwitchListControllerProvider",
// "timeSavedListControllerProvider"
extern const state::NotifierFamily<TimeSavedViewType, UserActionSwitchListController> userActionSwitchListControllerProvider;
extern const state::NotifierProvider<TotalUserActionSwitchListController> totalUserActionSwitchListControllerProvider;
extern const state::NotifierFamily<TimeSavedViewType, TimeSavedListController> timeSavedListControllerProvider;

// The reference date of the bucket dates: the user's creation date, today without one.
QDate timeSavedReferenceDate(const TimeSavedSession &session);
// The demo file of a period, its buckets moved onto the period's dates now (the last
// file buckets onto the last dates), so the sample reads as recent whatever the day.
QCoro::Task<TimeSavedBuckets> loadDemoBuckets(TimeSavedViewType period, QDate reference);

} // namespace quorin
