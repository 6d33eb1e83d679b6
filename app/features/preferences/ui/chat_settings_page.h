#pragma once

#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/ui/settings_widgets.h"
#include "app/ui/search_field.h"

#include <QPointer>
#include <QStringList>

#include <memory>

namespace quorin::preferences {

// The display options of the chat sidebar, and "Chat Lists": each workspace's channels,
// searchable, moved between "Channels" and "Hidden channels". The search text, its focus
// and which lists are open are kept by the page across its rebuilds (nowhere else).
class ChatSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    ChatSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent = nullptr);
    ~ChatSettingsPage() override;

    ui::SearchField *searchField() const { return m_field; }
    // The block of "Chat Lists" of a workspace (for tests and the pointer).
    QWidget *workspaceBlock(const QString &teamId) const;

    // The icon of a workspace is fetched over https only and up to this size.
    static constexpr qint64 kMaximumIconBytes = 512 * 1024;

protected:
    void build(QVBoxLayout *column) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillLists();
    QWidget *workspaceBlockFor(const SettingsChatWorkspace &workspace, const QStringList &excluded);
    void toggleOpen(QStringList &open, const QString &teamId);
    void changeExcluded(QStringList ids, bool hide);

    QString m_search;
    bool m_searchFocused = false;
    QStringList m_openChannels;
    QStringList m_openHidden;
    QPointer<ui::SearchField> m_field;
    QPointer<QWidget> m_lists;
    std::shared_ptr<void> m_watchWorkspaces;
};

// The channels of `channels` sorted by name (by character codes) and split by `excluded`
// into those shown and those hidden, each narrowed to names holding `search` in any case.
struct ChatChannelLists {
    QList<SettingsChatChannel> shown;
    QList<SettingsChatChannel> hidden;
};
ChatChannelLists chatChannelLists(QList<SettingsChatChannel> channels, const QStringList &excluded, const QString &search);

// `excluded` with `ids` added at its end (hide) or taken out (show), each id once, in the
// place it first had.
QStringList withExcludedChannels(const QStringList &excluded, const QStringList &ids, bool hide);

} // namespace quorin::preferences
