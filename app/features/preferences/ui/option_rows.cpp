#include "app/features/preferences/ui/option_rows.h"

#include "app/core/colors.h"

#include "app/core/analytics/analytics.h"
#include "app/core/start_task.h"
#include "app/features/preferences/application/external_links.h"
#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/ui/preference_window.h"
#include "app/features/preferences/ui/settings_widgets.h"
#include "app/features/preferences/ui/time_zone_picker.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace quorin::preferences {

namespace {

// A small rounded square in a colour.
class Swatch : public QWidget {
public:
    Swatch(QColor color, double size, bool outlined = false) : m_color(color), m_size(size), m_outlined(outlined)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        ui::onStyleChanged(this, [this] { setFixedSize(ui::ipx(m_size), ui::ipx(m_size)); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(m_outlined ? QPen(ui::currentPrimaryColor(), 2) : Qt::NoPen);
        // No colour: a transparent swatch.
        painter.setBrush(m_color.isValid() ? m_color : QColor(Qt::transparent));
        painter.drawRoundedRect(box, ui::px(m_size > 20 ? 6 : 4), ui::px(m_size > 20 ? 6 : 4));
    }

private:
    QColor m_color;
    double m_size;
    bool m_outlined;
};

QWidget *swatchAndName(const QColor &color, const QString &name)
{
    auto *face = new QWidget;
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *line = new QHBoxLayout(face);
    line->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(face, line, 8);
    line->addWidget(new Swatch(color, 14));
    auto *label = new ui::TextLabel(name, [] { return ui::bodyMediumTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor));
    label->setObjectName(QStringLiteral("dropdownCaption"));
    line->addWidget(label, 1);
    return face;
}

QVariant valueOf(const QJsonValue &value, const QVariant &fallback)
{
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (value.isDouble())
        return QVariant(qint64(value.toDouble()));
    return value.toVariant();
}

QJsonValue jsonOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return QJsonValue(value.toLongLong());
    if (value.typeId() == QMetaType::Bool)
        return QJsonValue(value.toBool());
    return QJsonValue(value.toString());
}

void closePopupOf(QWidget *content)
{
    if (ui::RootHost *root = ui::UiGlobals::rootHost()) {
        if (ui::Route *route = root->routeOf(content))
            route->close();
    }
}

} // namespace

QWidget *userChoiceRow(SettingsPage &page, const UserChoiceRow &row)
{
    const QJsonObject user = page.hooks().user ? page.hooks().user() : QJsonObject();
    const QVariant current = valueOf(user.value(row.key), row.fallback);
    DropdownSettings field;
    field.caption = row.captionOf(current);
    field.values = row.values;
    field.current = current;
    field.captionOf = row.captionOf;
    std::shared_ptr<PreferenceHooks> hooks = page.sharedHooks();
    field.onChosen = [hooks, row](const QVariant &value) {
        if (!row.event.isEmpty()) {
            const QVariant property = row.property == u"option" ? QVariant(row.captionOf(value)) : value;
            startTask(trackEvent(row.event, {{row.property, QJsonValue::fromVariant(property)}}), "logging a setting");
        }
        if (hooks->updateUser)
            hooks->updateUser(QJsonObject{{row.key, jsonOf(value)}});
    };
    return settingsRow(row.caption, settingsDropdown(field));
}

QWidget *userSwitchRow(SettingsPage &page, const QString &caption, const QString &key, bool fallback, const QString &event)
{
    const QJsonObject user = page.hooks().user ? page.hooks().user() : QJsonObject();
    const bool on = user.value(key).toBool(fallback);
    std::shared_ptr<PreferenceHooks> hooks = page.sharedHooks();
    return settingsRow(caption, new ToggleSwitch(on, [hooks, key, event](bool next) {
                           if (!event.isEmpty())
                               startTask(trackEvent(event, {{QStringLiteral("value"), next}}), "logging a setting");
                           if (hooks->updateUser)
                               hooks->updateUser(QJsonObject{{key, next}});
                       }));
}

QWidget *defaultCalendarRow(SettingsPage &page, const QString &key)
{
    const QJsonObject user = page.hooks().user ? page.hooks().user() : QJsonObject();
    const QString stored = user.value(key).toString();
    const QList<SettingsCalendar> calendars = page.hooks().calendars ? page.hooks().calendars() : QList<SettingsCalendar>();
    const QString lastUsed = QStringLiteral("Last calendar used");
    DropdownSettings field;
    const SettingsCalendar *shown = nullptr;
    for (const SettingsCalendar &calendar : calendars) {
        if (!stored.isEmpty() && calendar.key == stored) {
            shown = &calendar;
            break;
        }
    }
    if (shown) {
        const SettingsCalendar copy = *shown;
        field.face = [copy, lastUsed] { return swatchAndName(QColor(copy.color), copy.name.isEmpty() ? lastUsed : copy.name); };
    } else {
        field.caption = lastUsed;
    }
    field.values.append(QString());
    QStringList offered;
    for (const SettingsCalendar &calendar : calendars) {
        if (!calendar.modifiable || offered.contains(calendar.key))
            continue;
        offered.append(calendar.key);
        field.values.append(calendar.key);
    }
    field.current = stored;
    field.captionOf = [calendars, lastUsed](const QVariant &value) {
        for (const SettingsCalendar &calendar : calendars) {
            if (calendar.key == value.toString())
                return calendar.name;
        }
        return lastUsed;
    };
    field.rowBuilder = [calendars, lastUsed](const QVariant &value) -> QWidget * {
        for (const SettingsCalendar &calendar : calendars) {
            if (!value.toString().isEmpty() && calendar.key == value.toString())
                return swatchAndName(QColor(calendar.color), calendar.name);
        }
        auto *label = new ui::TextLabel(lastUsed, [] { return ui::bodyMediumTextStyle(); }, ui::ThemeColor(&ui::themeOnSurfaceColor));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    };
    std::shared_ptr<PreferenceHooks> hooks = page.sharedHooks();
    field.onChosen = [hooks, key](const QVariant &value) {
        // None is the empty text, not a missing value: the field then reads as unset.
        if (hooks->updateUser)
            hooks->updateUser(QJsonObject{{key, value.toString()}});
    };
    return settingsRow(QStringLiteral("Default calendar"), settingsDropdown(field));
}

QWidget *secondaryTimeZoneRow(SettingsPage &page, const QString &key)
{
    const QJsonObject prefs = page.hooks().localPrefs ? page.hooks().localPrefs().value_or(QJsonObject()) : QJsonObject();
    const std::optional<QString> stored = prefs.contains(key) ? std::optional<QString>(prefs.value(key).toString()) : std::nullopt;
    DropdownSettings field;
    field.caption = stored.value_or(QStringLiteral("None"));
    field.popupHeight = 400;
    std::shared_ptr<PreferenceHooks> hooks = page.sharedHooks();
    field.content = [hooks, key, stored]() -> QWidget * {
        return new TimeZonePicker(stored, [hooks, key](const std::optional<QString> &zone) {
            if (!hooks->updateLocalPrefs)
                return;
            if (zone)
                startTask(hooks->updateLocalPrefs(QJsonObject{{key, *zone}}, {}), "storing the secondary time zone");
            else
                startTask(hooks->updateLocalPrefs({}, {key}), "clearing the secondary time zone");
        });
    };
    return settingsRow(QStringLiteral("Secondary Timezone"), settingsDropdown(field));
}

QWidget *defaultEventRemindersSection(NoteWithLink::Underline underline)
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(section, column, 4);
    column->addWidget(settingsHeading(QStringLiteral("Default event reminders")));
    auto *note = new NoteWithLink(
        QStringLiteral("To update your preferences, access “Settings for my calendars” → “Event notifications” as you would in "),
        QStringLiteral("Google Calendar"), underline, [] { openExternalPage(googleCalendarSettingsUrl()); });
    note->setObjectName(QStringLiteral("Google Calendar"));
    column->addWidget(note);
    return section;
}

const QList<NamedColor> &taskColorChoices()
{
    static const QList<NamedColor> colors{
        {QStringLiteral("#f44336"), QStringLiteral("Red")},        {QStringLiteral("#ff5722"), QStringLiteral("Deep Orange")},
        {QStringLiteral("#ff9800"), QStringLiteral("Orange")},     {QStringLiteral("#ffeb3b"), QStringLiteral("Yellow")},
        {QStringLiteral("#8bc34a"), QStringLiteral("Light Green")}, {QStringLiteral("#4caf50"), QStringLiteral("Green")},
        {QStringLiteral("#009688"), QStringLiteral("Teal")},       {QStringLiteral("#03a9f4"), QStringLiteral("Light Blue")},
        {QStringLiteral("#3f51b5"), QStringLiteral("Indigo")},     {QStringLiteral("#673ab7"), QStringLiteral("Deep Purple")},
        {QStringLiteral("#9c27b0"), QStringLiteral("Purple")},     {QStringLiteral("#795548"), QStringLiteral("Brown")},
    };
    return colors;
}

QString taskColorCaption(const QString &text)
{
    const QColor color(text.startsWith(u'#') ? text : u'#' + text);
    for (const NamedColor &choice : taskColorChoices()) {
        if (color.isValid() && QColor(choice.text).rgb() == color.rgb())
            return choice.name;
    }
    return {};
}

namespace {

// The popup's grid of colour buttons, four to a row, 32 square and 8 apart; `outlined`
// picks the one drawn with the primary colour's outline.
QWidget *colorGrid(const QString &name, const QList<NamedColor> &choices, std::function<bool(const NamedColor &)> outlined,
                   double margin, std::function<void(const QString &text, QWidget *grid)> onTap)
{
    auto *palette = new QWidget;
    palette->setObjectName(name);
    auto *grid = new QGridLayout(palette);
    ui::styleMargins(palette, grid, QMarginsF(margin, margin, margin, margin));
    grid->setSpacing(ui::ipx(8));
    int index = 0;
    for (const NamedColor &choice : choices) {
        ui::QuorinButtonStyle style;
        style.width = 32;
        style.height = 32;
        style.cursor = Qt::PointingHandCursor;
        auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scale);
        button->setObjectName(choice.name);
        button->setChild(new Swatch(QColor(choice.text), 32, outlined(choice)));
        QPointer<QWidget> box(palette);
        const QString text = choice.text;
        button->onTap = [onTap, text, box] { onTap(text, box); };
        grid->addWidget(button, index / 4, index % 4);
        ++index;
    }
    return palette;
}

} // namespace

QWidget *taskColorRow(SettingsPage &page, const QString &key)
{
    const QJsonObject user = page.hooks().user ? page.hooks().user() : QJsonObject();
    const QString stored = user.value(key).toString(QStringLiteral("#f44336"));
    DropdownSettings field;
    field.face = [stored] { return swatchAndName(QColor(stored), taskColorCaption(stored)); };
    std::shared_ptr<PreferenceHooks> hooks = page.sharedHooks();
    field.content = [hooks, key, stored]() -> QWidget * {
        const QString lower = stored.toLower();
        return colorGrid(QStringLiteral("taskColorPicker"), taskColorChoices(),
                         [lower](const NamedColor &choice) { return choice.text == lower; }, 10,
                         [hooks, key](const QString &text, QWidget *box) {
                             if (hooks->updateUser)
                                 hooks->updateUser(QJsonObject{{key, text}});
                             if (box)
                                 closePopupOf(box);
                         });
    };
    return settingsRow(QStringLiteral("Default task color"), settingsDropdown(field));
}

const QList<NamedColor> &mailAccountColorChoices()
{
    static const QList<NamedColor> colors{
        {QStringLiteral("#f44336"), QStringLiteral("Red")},         {QStringLiteral("#ff9800"), QStringLiteral("Orange")},
        {QStringLiteral("#8bc34a"), QStringLiteral("Light Green")}, {QStringLiteral("#009688"), QStringLiteral("Teal")},
        {QStringLiteral("#3f51b5"), QStringLiteral("Indigo")},      {QStringLiteral("#9c27b0"), QStringLiteral("Purple")},
        {QStringLiteral("#ff5722"), QStringLiteral("Deep Orange")}, {QStringLiteral("#ffeb3b"), QStringLiteral("Yellow")},
        {QStringLiteral("#4caf50"), QStringLiteral("Green")},       {QStringLiteral("#03a9f4"), QStringLiteral("Light Blue")},
        {QStringLiteral("#673ab7"), QStringLiteral("Deep Purple")}, {QStringLiteral("#795548"), QStringLiteral("Brown")},
    };
    return colors;
}

namespace {

// A stored colour text as a colour; none for an empty or unreadable text.
QColor storedColor(const QString &text)
{
    if (text.isEmpty())
        return {};
    try {
        return hexToColor(text);
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

QString mailAccountColorCaption(const QString &text)
{
    const QColor color = storedColor(text);
    for (const NamedColor &choice : mailAccountColorChoices()) {
        if (color.isValid() && QColor(choice.text).rgba() == color.rgba())
            return choice.name;
    }
    return {};
}

QWidget *accountColorRow(SettingsPage &page, const QString &email)
{
    const QJsonObject user = page.hooks().user ? page.hooks().user() : QJsonObject();
    const QString stored = user.value(QStringLiteral("mail_colors")).toObject().value(email).toString();
    DropdownSettings field;
    field.face = [stored] {
        return swatchAndName(storedColor(stored), mailAccountColorCaption(stored));
    };
    field.popupHeight = 140;
    std::shared_ptr<PreferenceHooks> hooks = page.sharedHooks();
    field.content = [hooks, email, stored]() -> QWidget * {
        return colorGrid(QStringLiteral("accountColorPicker"), mailAccountColorChoices(),
                         [stored](const NamedColor &choice) { return choice.text == stored; }, 14,
                         [hooks, email](const QString &text, QWidget *box) {
                             // The popup closes first; then the account's entry is written,
                             // every other one kept.
                             if (box)
                                 closePopupOf(box);
                             const QJsonObject now = hooks->user ? hooks->user() : QJsonObject();
                             QJsonObject colors = now.value(QStringLiteral("mail_colors")).toObject();
                             colors.insert(email, text);
                             if (hooks->updateUser)
                                 hooks->updateUser(QJsonObject{{QStringLiteral("mail_colors"), colors}});
                         });
    };
    QWidget *row = settingsRow(email, settingsDropdown(field));
    return row;
}

} // namespace quorin::preferences
