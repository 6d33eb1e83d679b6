#pragma once

// The texts and chart numbers of the time-saved screens, apart from the widgets that
// show them.

#include "app/core/time_saved_view_type.h"
#include "app/features/time_saved/data/time_saved_records.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace quorin {

// "Saved in the last 7 days", "Saved in total", "Saved this year".
QString savedTooltipText(TimeSavedViewType period);
// "X", "Linkedin", ..., "Download Image".
QString shareTargetLabel(TimeSavedShareType target);
// "Quorin helped you save 1.5 hours and $75 in the last 7 days"
QString periodShareText(TimeSavedViewType period, double hours, double money);
// "🙌 Only 3 days with Quorin and I’ve already saved ..."; "day" for one day.
QString daysShareText(qint64 days, double hours, double money);
// Percent-encoding of a URI component: letters, digits and - _ . ! ~ * ' ( ) stay.
QString encodeUriComponent(const QString &text);
// The address of a network's post composer under `host` for the encoded text.
QString shareComposerUrl(TimeSavedShareType target, const QString &host, const QString &encodedText);
// A name that is only a file name: the share text, with every path separator and
// character a file system refuses replaced, and ".png".
QString savingsImageFileName(const QString &shareText);

// Burgers and episodes: above 1 rounded to whole, otherwise to one decimal; written
// without decimals when whole.
QString equivalentCountText(double value);
// "burger"/"burgers" by the written count.
QString equivalentUnit(const QString &countText, const QString &singular);
// The left edges of the overlapping pictures of a count in a 176 px strip, and whether
// "..." follows.
QList<double> pictogramLefts(double count);
bool pictogramHasMore(double count);

// The chart.
struct TrendBar {
    QDateTime date;
    double value = 0; // dollars
    bool filler = false;
    bool failed = false;
};
// Bars of at least one and fewer than four buckets are widened by an empty day on each side.
QList<TrendBar> widenedTrendBars(QList<TrendBar> bars);
// The axis top: the largest value, at least 10, rounded up to a multiple of 15.
double trendMaxY(const QList<TrendBar> &bars);
// Bar width in pixels for the period and the user's age in days.
double trendBarWidth(TimeSavedViewType period, qint64 days);
// Whether bar `index` of `count` carries a bottom label.
bool trendLabelShown(qsizetype index, qsizetype count);
// "3/14", "Mar" or "Mon" for a bucket date.
QString trendDateLabel(TimeSavedViewType period, const QDateTime &date, qint64 days);

// The label of an action's tile: "Todo", "Google Calendar", "Slack (Acme)".
QString transitionTileLabel(const UserActionEntity &action);

} // namespace quorin
