#pragma once

// The rows the Home and Calendar pages share: a choice or a switch stored in one field of
// the user record, the default calendar, the secondary time zone of the local record, and
// the pointer to the calendar provider's own reminder settings.

#include "app/features/preferences/ui/settings_widgets.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace quorin::preferences {

struct UserChoiceRow {
    QString caption;
    QString key; // the user record's JSON key
    QList<QVariant> values;
    QVariant fallback; // shown while the field is unset
    std::function<QString(const QVariant &)> captionOf;
    // The analytics event and the property that carries the choice ("option" carries the
    // caption, "duration" the number); none logs nothing.
    QString event;
    QString property = QStringLiteral("option");
};
QWidget *userChoiceRow(SettingsPage &page, const UserChoiceRow &row);

// An on/off switch of the user record; the event, when given, carries {"value": state}.
QWidget *userSwitchRow(SettingsPage &page, const QString &caption, const QString &key, bool fallback,
                       const QString &event = {});

// "Default calendar": "Last calendar used" (stored as the empty text) or a modifiable
// calendar of a connected account; the field shows the stored calendar, read-only or not.
QWidget *defaultCalendarRow(SettingsPage &page, const QString &key);

// "Secondary Timezone": the stored zone of the local record's `key`, or "None"; the
// time-zone picker sets it, "None" unsets it.
QWidget *secondaryTimeZoneRow(SettingsPage &page, const QString &key);

// The "Default event reminders" section with its link to the provider's settings page.
QWidget *defaultEventRemindersSection(NoteWithLink::Underline underline);

// The twelve task colours with their captions ("Deep Orange"), in palette order.
struct NamedColor {
    QString text; // "#f44336"
    QString name;
};
const QList<NamedColor> &taskColorChoices();
// The caption of a stored colour text; empty outside the palette.
QString taskColorCaption(const QString &text);

// "Default task color": the 14-pixel square, the caption and the palette popup.
QWidget *taskColorRow(SettingsPage &page, const QString &key);

// The twelve colours a mail account can have, in the palette's order (which the first
// free colour of a new account follows).
const QList<NamedColor> &mailAccountColorChoices();
// The palette name of a stored colour text: the palette colour equal to it, whatever the
// case of its digits; empty for none and for any other colour.
QString mailAccountColorCaption(const QString &text);
// The row of a mail account's colour: its swatch (transparent for none) and name; the
// popup holds the palette, the stored colour outlined.
QWidget *accountColorRow(SettingsPage &page, const QString &email);

} // namespace quorin::preferences
