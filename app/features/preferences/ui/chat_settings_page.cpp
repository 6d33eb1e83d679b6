#include "app/features/preferences/ui/chat_settings_page.h"

#include "app/core/start_task.h"
#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/ui/option_rows.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/network_image_view.h"
#include "app/ui/quorin_button.h"
#include "app/ui/search_field.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin::preferences {

namespace {

constexpr char32_t kOpenGlyph = 59582;
constexpr char32_t kClosedGlyph = 59579;
constexpr char32_t kHideGlyph = 59420;
constexpr char32_t kShowGlyph = 59395;
constexpr char32_t kWorkspaceGlyph = 59466; // people, while the workspace has no picture

QStringList excludedOf(const PreferenceHooks &hooks)
{
    QStringList ids;
    const QJsonObject user = hooks.user ? hooks.user() : QJsonObject();
    for (const QJsonValue &id : user.value(QStringLiteral("excluded_channel_ids")).toArray())
        ids << id.toString();
    return ids;
}

QStringList idsOf(const QList<SettingsChatChannel> &channels)
{
    QStringList ids;
    for (const SettingsChatChannel &channel : channels)
        ids << channel.id;
    return ids;
}

// A button of `face` with its content at the left and the click cursor.
ui::QuorinButton *leftAlignedButton(QWidget *face, ui::QuorinButtonStyle style, const QString &name)
{
    style.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    style.cursor = Qt::PointingHandCursor;
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::none);
    button->setChild(face);
    button->setObjectName(name);
    return button;
}

// A row of a channel list: its icon (hide or show) and its label.
ui::QuorinButton *channelRow(const QString &label, char32_t icon, bool secondary, const QString &name)
{
    auto *face = new QWidget;
    auto *line = new QHBoxLayout(face);
    ui::styleMargins(face, line, QMarginsF(0, 0, 0, 0));
    ui::styleSpacing(face, line, 8);
    line->addWidget(new ui::IconView(icon, 14, ui::ThemeColor(&ui::secondaryTextColor)));
    auto *text = new ui::TextLabel(label, [] { return ui::bodyMediumTextStyle(); },
                                   secondary ? ui::ThemeColor(&ui::secondaryTextColor) : ui::ThemeColor(&ui::themeOnSurfaceColor));
    text->setMaxLines(1);
    line->addWidget(text, 1);
    ui::QuorinButtonStyle style;
    style.padding = QMarginsF(8, 6, 8, 6);
    style.borderRadius = 6;
    style.hoverColor = ui::ThemeColor(&ui::themeOnSurfaceColor, 0.06);
    return leftAlignedButton(face, style, name);
}

// A sub-heading with its chevron, turned a quarter counter-clockwise while closed.
ui::QuorinButton *subHeading(const QString &text, bool open, const QString &name)
{
    auto *face = new QWidget;
    auto *line = new QHBoxLayout(face);
    ui::styleMargins(face, line, QMarginsF(0, 0, 0, 0));
    ui::styleSpacing(face, line, 6);
    line->addWidget(new ui::TextLabel(text, [] { return ui::boldTextStyle(ui::bodyMediumTextStyle()); },
                                      ui::ThemeColor(&ui::themeOnSurfaceColor)));
    auto *chevron = new ui::IconView(open ? kOpenGlyph : kClosedGlyph, 12, ui::ThemeColor(&ui::secondaryTextColor));
    chevron->setObjectName(open ? QStringLiteral("open") : QStringLiteral("closed"));
    line->addWidget(chevron);
    line->addStretch(1);
    ui::QuorinButtonStyle style;
    style.padding = QMarginsF(0, 6, 0, 6);
    return leftAlignedButton(face, style, name);
}

} // namespace

ChatChannelLists chatChannelLists(QList<SettingsChatChannel> channels, const QStringList &excluded, const QString &search)
{
    std::stable_sort(channels.begin(), channels.end(),
                     [](const SettingsChatChannel &a, const SettingsChatChannel &b) { return a.name < b.name; });
    const QSet<QString> hiddenIds(excluded.cbegin(), excluded.cend());
    const QString needle = search.toLower();
    ChatChannelLists lists;
    for (const SettingsChatChannel &channel : channels) {
        if (!needle.isEmpty() && !channel.name.toLower().contains(needle))
            continue;
        (hiddenIds.contains(channel.id) ? lists.hidden : lists.shown).append(channel);
    }
    return lists;
}

QStringList withExcludedChannels(const QStringList &excluded, const QStringList &ids, bool hide)
{
    QStringList next;
    QSet<QString> seen;
    const QSet<QString> changed(ids.cbegin(), ids.cend());
    for (const QString &id : hide ? excluded + ids : excluded) {
        if (seen.contains(id) || (!hide && changed.contains(id)))
            continue;
        seen.insert(id);
        next << id;
    }
    return next;
}

ChatSettingsPage::ChatSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent)
    : SettingsPage(std::move(hooks), QStringLiteral("Chat"), singlePane, parent)
{
    QPointer<ChatSettingsPage> self(this);
    if (this->hooks().watchChatWorkspaces)
        m_watchWorkspaces = this->hooks().watchChatWorkspaces([self] {
            if (self)
                self->scheduleRebuild();
        });
    start();
}

ChatSettingsPage::~ChatSettingsPage() = default;

void ChatSettingsPage::build(QVBoxLayout *column)
{
    const auto unreadCaption = [](const QVariant &value) { return value.toBool() ? QStringLiteral("Unread only") : QStringLiteral("All"); };
    column->addWidget(settingsHeading(QStringLiteral("Display Preferences")));
    column->addWidget(userChoiceRow(*this, {QStringLiteral("Show channels"), QStringLiteral("show_unread_channels_only"), {false, true},
                                            false, unreadCaption, QStringLiteral("show_channels")}));
    column->addWidget(userChoiceRow(*this, {QStringLiteral("Show DMs"), QStringLiteral("show_unread_dms_only"), {false, true}, false,
                                            unreadCaption, QStringLiteral("show_dms")}));
    column->addWidget(userChoiceRow(*this, {QStringLiteral("Sort channels"), QStringLiteral("sort_channel_type"),
                                            {QStringLiteral("alphabetically"), QStringLiteral("mostRecent")},
                                            QStringLiteral("alphabetically"),
                                            [](const QVariant &value) {
                                                return value.toString() == u"mostRecent" ? QStringLiteral("Most recent")
                                                                                           : QStringLiteral("Alphabetically");
                                            },
                                            QStringLiteral("sort_channels")}));
    column->addWidget(settingsHeading(QStringLiteral("Chat Lists")));
    const QList<SettingsChatWorkspace> workspaces = hooks().chatWorkspaces ? hooks().chatWorkspaces() : QList<SettingsChatWorkspace>();
    if (workspaces.isEmpty())
        return;
    QPointer<ChatSettingsPage> self(this);
    ui::SearchField::Settings search;
    search.initialText = m_search;
    search.hint = QStringLiteral("Search channels");
    search.onChanged = [self](const QString &text) {
        if (!self)
            return;
        self->m_search = text;
        self->fillLists();
    };
    // Enter keeps the focus in the field.
    search.onSubmitted = [self](const QString &) {
        if (self && self->m_field)
            self->m_field->input()->setFocus();
    };
    m_field = new ui::SearchField(search);
    m_field->setObjectName(QStringLiteral("searchChannels"));
    m_field->input()->installEventFilter(this);
    column->addWidget(m_field);
    // A rebuild while the person types keeps the field in their hands.
    if (m_searchFocused) {
        QPointer<QLineEdit> input = m_field->input();
        QTimer::singleShot(0, input, [input] {
            if (input) {
                input->setFocus(Qt::OtherFocusReason);
                input->end(false);
            }
        });
    }
    m_lists = new QWidget;
    auto *lists = new QVBoxLayout(m_lists);
    ui::styleMargins(m_lists, lists, QMarginsF(0, 0, 0, 0));
    column->addWidget(m_lists);
    fillLists();
}

void ChatSettingsPage::fillLists()
{
    if (!m_lists)
        return;
    QLayout *lists = m_lists->layout();
    while (QLayoutItem *item = lists->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    const QStringList excluded = excludedOf(hooks());
    const QList<SettingsChatWorkspace> workspaces = hooks().chatWorkspaces ? hooks().chatWorkspaces() : QList<SettingsChatWorkspace>();
    for (const SettingsChatWorkspace &workspace : workspaces) {
        if (QWidget *block = workspaceBlockFor(workspace, excluded))
            lists->addWidget(block);
    }
}

QWidget *ChatSettingsPage::workspaceBlock(const QString &teamId) const
{
    return m_lists ? m_lists->findChild<QWidget *>(QStringLiteral("workspace:") + teamId) : nullptr;
}

QWidget *ChatSettingsPage::workspaceBlockFor(const SettingsChatWorkspace &workspace, const QStringList &excluded)
{
    if (workspace.channels.isEmpty() || workspace.name.isEmpty())
        return nullptr;
    const ChatChannelLists lists = chatChannelLists(workspace.channels, excluded, m_search);
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("workspace:") + workspace.id);
    auto *column = new QVBoxLayout(block);
    ui::styleMargins(block, column, QMarginsF(0, 16, 0, 4));
    ui::styleSpacing(block, column, 2);

    auto *header = new QWidget(block);
    auto *line = new QHBoxLayout(header);
    ui::styleMargins(header, line, QMarginsF(0, 0, 0, 4));
    ui::styleSpacing(header, line, 8);
    // The icon comes from Slack's image host: over https only, and small.
    const QString iconUrl = QUrl(workspace.iconUrl).scheme() == u"https" ? workspace.iconUrl : QString();
    auto *icon = new ui::NetworkImageView(iconUrl, 20, 20, ui::ImageFit::cover, [](QWidget *parent, const QString &, const QString &) {
        return new ui::IconView(kWorkspaceGlyph, 16, ui::ThemeColor(&ui::secondaryTextColor), parent);
    });
    icon->setObjectName(QStringLiteral("workspaceIcon"));
    icon->setHttpsOnly(true);
    icon->setMaximumBytes(kMaximumIconBytes);
    line->addWidget(icon);
    line->addWidget(new ui::TextLabel(workspace.name, [] { return ui::boldTextStyle(ui::bodyLargeTextStyle()); },
                                      ui::ThemeColor(&ui::themeOnSurfaceColor)),
                    1);
    column->addWidget(header);

    QPointer<ChatSettingsPage> self(this);
    const QString teamId = workspace.id;
    const QStringList allIds = idsOf(chatChannelLists(workspace.channels, {}, {}).shown);
    const auto section = [&](const QString &title, QStringList &open, const QList<SettingsChatChannel> &channels, bool hides,
                             const QString &key) {
        const bool isOpen = open.contains(teamId);
        ui::QuorinButton *heading = subHeading(title, isOpen, key);
        QStringList *which = &open;
        heading->onTap = [self, which, teamId] {
            if (self)
                self->toggleOpen(*which, teamId);
        };
        column->addWidget(heading);
        if (!isOpen)
            return;
        const char32_t glyph = hides ? kHideGlyph : kShowGlyph;
        if (m_search.isEmpty() && !channels.isEmpty()) {
            ui::QuorinButton *all = channelRow(QStringLiteral("All channels"), glyph, true, key + QStringLiteral(":all"));
            // Every channel of the workspace, whatever the search.
            all->onTap = [self, allIds, hides] {
                if (self)
                    self->changeExcluded(allIds, hides);
            };
            column->addWidget(all);
        }
        for (const SettingsChatChannel &channel : channels) {
            ui::QuorinButton *row = channelRow(QStringLiteral("# ") + channel.name, glyph, false, key + u':' + channel.id);
            row->onTap = [self, id = channel.id, hides] {
                if (self)
                    self->changeExcluded({id}, hides);
            };
            column->addWidget(row);
        }
    };
    section(QStringLiteral("Channels"), m_openChannels, lists.shown, true, QStringLiteral("channels"));
    section(QStringLiteral("Hidden channels"), m_openHidden, lists.hidden, false, QStringLiteral("hidden"));
    return block;
}

void ChatSettingsPage::toggleOpen(QStringList &open, const QString &teamId)
{
    if (!open.removeOne(teamId))
        open << teamId;
    // After the tap: the button that was pressed goes with the lists.
    QPointer<ChatSettingsPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->fillLists();
    });
}

void ChatSettingsPage::changeExcluded(QStringList ids, bool hide)
{
    // Nothing is stored while the device's own preferences are not there.
    if (!hooks().localPrefs || !hooks().localPrefs() || !hooks().updateUser)
        return;
    const QStringList next = withExcludedChannels(excludedOf(hooks()), ids, hide);
    hooks().updateUser(QJsonObject{{QStringLiteral("excluded_channel_ids"), QJsonArray::fromStringList(next)}});
    if (hooks().syncChatNotifications && hooks().chatWorkspaces)
        startTask(hooks().syncChatNotifications(hooks().chatWorkspaces()), "refreshing the chat notification settings");
}

bool ChatSettingsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (m_field && watched == m_field->input()) {
        const auto *key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride
                              ? static_cast<const QKeyEvent *>(event)
                              : nullptr;
        const bool escapeAlone = key && key->key() == Qt::Key_Escape
                                 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // The field takes Escape from the window while it has the focus.
            if (escapeAlone) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            // Escape alone empties the search and leaves the field; the next one closes
            // the settings.
            if (escapeAlone) {
                m_field->input()->clear();
                m_field->input()->clearFocus();
                return true;
            }
            break;
        case QEvent::FocusIn:
            m_searchFocused = true;
            break;
        case QEvent::FocusOut:
            // A field hidden by a rebuild keeps its focus for the next one.
            if (m_field->input()->isVisible())
                m_searchFocused = false;
            break;
        default:
            break;
        }
    }
    return SettingsPage::eventFilter(watched, event);
}

} // namespace quorin::preferences
