#!/usr/bin/env python3
"""Writes the signed-out session's time-saved counts into app/assets/mock/time_saved
(run from the source folder). A year of fairly busy days: about thirty switches a day,
most of them between the mail accounts, the chat
workspaces, the task list and the calendar. The bucket dates are those of the week of
14 December 2026; the program moves them onto the current dates by position."""

import datetime
import json
import os
import random

OUT = os.path.join("app", "assets", "mock", "time_saved")
EMAIL = "alex.morgan@example.com"

TASK = {"type": "task", "identifier": EMAIL}
GCAL = {"type": "calendar", "o_auth_type": "google"}
OUTLOOK_CAL = {"type": "calendar", "o_auth_type": "microsoft"}
GMAIL = {"type": "mail", "o_auth_type": "google", "identifier": EMAIL}
OUTLOOK = {"type": "mail", "o_auth_type": "microsoft", "identifier": "alex.morgan@example.org"}
SLACK_Q = {"type": "message", "o_auth_type": "slack", "identifier": "Quorin"}
SLACK_B = {"type": "message", "o_auth_type": "slack", "identifier": "Brinvault"}

# Pairs and their share of a day's switches.
PAIRS = [
    (GMAIL, SLACK_Q, 0.17), (SLACK_Q, GMAIL, 0.15), (GMAIL, TASK, 0.10), (TASK, GMAIL, 0.08),
    (SLACK_Q, TASK, 0.08), (TASK, GCAL, 0.07), (GCAL, GMAIL, 0.07), (OUTLOOK, SLACK_B, 0.06),
    (SLACK_B, OUTLOOK, 0.05), (GMAIL, OUTLOOK, 0.05), (OUTLOOK, GCAL, 0.04), (GCAL, SLACK_Q, 0.04),
    (OUTLOOK_CAL, OUTLOOK, 0.02), (SLACK_B, SLACK_Q, 0.02),
]

TODAY = datetime.date(2026, 12, 14)  # a Monday
rng = random.Random(20261214)


def day_switches(day):
    # No weekday pattern: the program moves the buckets onto today's dates by position,
    # which would put a quiet weekend on any day of the week.
    return max(0, int(rng.gauss(28, 7)))


def counts_for(days):
    """The count records of the switches of `days`."""
    totals = {}
    for day in days:
        switches = day_switches(day)
        for index, (prev, nxt, share) in enumerate(PAIRS):
            n = int(round(switches * share * rng.uniform(0.7, 1.3)))
            if n == 0:
                continue
            seconds = sum(min(300, int(rng.expovariate(1 / 150))) for _ in range(n))
            count, low = totals.get(index, (0, 0))
            totals[index] = (count + n, low + seconds)
    records = []
    for index, (count, low) in sorted(totals.items()):
        prev, nxt, _ = PAIRS[index]
        records.append({"count": count, "prev_action": prev, "next_action": nxt, "total_low_focus_duration": float(low)})
    records.sort(key=lambda r: -r["count"])
    return records


def days_between(start, end):
    day = start
    while day < end:
        yield day
        day += datetime.timedelta(days=1)


def first_of_month(day, back=0):
    month = day.month - 1 - back
    return datetime.date(day.year + month // 12, month % 12 + 1, 1)


def bucket(start, end):
    return {"date": start.isoformat() + "T00:00:00.000", "list": counts_for(days_between(start, end))}


def daily(count):
    starts = [TODAY - datetime.timedelta(days=k) for k in range(count, 0, -1)]
    return [bucket(s, s + datetime.timedelta(days=1)) for s in starts]


def weekly(count):
    starts = [TODAY - datetime.timedelta(days=7 * k) for k in range(count, 0, -1)]
    return [bucket(s, s + datetime.timedelta(days=7)) for s in starts]


def monthly(count):
    starts = [first_of_month(TODAY, back) for back in range(count - 1, -1, -1)]
    ends = starts[1:] + [TODAY + datetime.timedelta(days=1)]
    return [bucket(s, e) for s, e in zip(starts, ends)]


def main():
    periods = {
        "last7days": daily(7),
        "last14days": daily(14),
        "last28days": daily(28),
        "last12weeks": weekly(12),
        "last12months": monthly(12),
        # The longest a current week, month and year can be; the program keeps the last
        # buckets that today's period has.
        "thisWeek": daily(7),
        "thisMonth": daily(31),
        "thisYear": monthly(12),
        "total": monthly(13),
    }
    os.makedirs(os.path.join(OUT, "by_view_type"), exist_ok=True)
    for name, buckets in periods.items():
        with open(os.path.join(OUT, "by_view_type", name + ".json"), "w") as out:
            json.dump(buckets, out, indent=1)
            out.write("\n")
    year = counts_for(days_between(TODAY - datetime.timedelta(days=365), TODAY + datetime.timedelta(days=1)))
    with open(os.path.join(OUT, "user_action_switch_count.json"), "w") as out:
        json.dump(year, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
