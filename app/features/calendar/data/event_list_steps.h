#pragma once

// The steps an event list takes before a tab's calendar shows it: whether a new list
// changes anything, the filters, the merge by Google sequence and the order; and the
// lists around an optimistic delete or update.

#include "app/core/integrations/account_access.h"
#include "app/features/calendar/data/event_entity.h"

#include <QDateTime>
#include <QList>

namespace quorin {

// The Google sequence (0 when absent); -1 for an Outlook event.
qint64 eventSequence(const EventEntity &event);

// Whether `next` must be applied over `current`: when forced, when it is shorter, or when
// one of its events is new, an Outlook event, a Google event whose current copy has a
// negative or lower sequence, or one whose etag differs (a change made elsewhere that
// did not raise the sequence).
bool isEventListChanged(bool force, const QList<EventEntity> &next, const QList<EventEntity> &current);

// `next` as a calendar shows it: events whose attendees all declined left out; each event
// merged with its current copy (a current copy with a higher sequence wins); events
// without an id or of an account no longer connected left out; the first of each key;
// sorted by key, with the events that end inside the month of `referenceDate` first.
QList<EventEntity> mergedEventList(const QList<EventEntity> &next, const QList<EventEntity> &current,
                                   const QList<IntegrationAccount> &calendarAccounts, const QDateTime &referenceDate);

// The first event of each key, in order.
QList<EventEntity> firstOfEachEventKey(const QList<EventEntity> &events);

// Whether `candidate` is the series master of `event`.
bool isSeriesMaster(const EventEntity &candidate, const EventEntity &event);

// The list shown while the delete of `event` is out: it, and every occurrence of it,
// replaced by its tombstone.
QList<EventEntity> eventsAfterOptimisticDelete(const QList<EventEntity> &current, const EventEntity &event);

// The list shown while the update of `old` (or the insert of `updated`) is out: the
// replaced event and the stored exceptions of a replaced series gone, `updated` appended,
// the first of each key kept.
QList<EventEntity> eventsAfterOptimisticUpdate(const QList<EventEntity> &current, const EventEntity &updated,
                                               const std::optional<EventEntity> &old);

} // namespace quorin
