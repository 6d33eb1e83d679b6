#pragma once

// Private to this module: the libical boundary.

#include "app/core/time/recurrence_rule.h"

#include <libical/ical.h>

namespace quorin::ical {

// Parses an RRULE value (without "RRULE:"); throws RecurrenceError.
icalrecurrencetype parseRule(const QString &ruleValue);

int toIcalWeekday(int isoWeekday);
int fromIcalWeekday(int icalWeekday);

} // namespace quorin::ical
