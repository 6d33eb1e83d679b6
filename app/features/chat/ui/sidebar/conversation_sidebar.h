#pragma once

#include "app/features/chat/data/slack_workspace_entities.h"
#include "app/features/chat/ui/sidebar/sidebar_options.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QLineEdit;

namespace quorin::chat_ui {

class ChatButton;

// The two sections of the sidebar, as filtered and sorted for display.
struct SidebarLists {
    QList<MessageChannelEntity> channels;
    QList<MessageChannelEntity> dms;
};

// Channels (neither direct nor group direct messages) sorted by their names' code units
// (newest first when `options` say so), direct messages newest first; only named
// conversations that are not hidden and whose name contains the search text (ignoring
// case). While no search text is typed, a section set to unread only keeps its unread
// conversations and the open one (`openId`).
SidebarLists sidebarLists(const QList<MessageChannelEntity> &conversations, const QString &search,
                          const SidebarOptions &options = {}, const QString &openId = {});

// The painted rows of the sidebar: a header per section (pressing it folds the section)
// and one row per conversation with its unread mark.
class ConversationList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ConversationList(QWidget *parent = nullptr);
    void setLists(SidebarLists lists);
    void setSelectedId(const QString &id);
    const SidebarLists &lists() const { return m_lists; }
    // Where the row of a conversation is drawn now (viewport coordinates); empty when it is
    // not shown.
    QRect rowRect(const QString &conversationId) const;
    QRect sectionRect(bool dms) const;
    bool channelsExpanded() const { return m_channelsExpanded; }
    bool dmsExpanded() const { return m_dmsExpanded; }

    std::function<void(const MessageChannelEntity &)> onSelect;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Row {
        enum class Kind { channelsTitle, dmsTitle, conversation } kind;
        MessageChannelEntity conversation;
        QRect rect;
    };
    void relayout();
    SidebarLists m_lists;
    std::vector<Row> m_rows;
    QString m_selected;
    int m_hovered = -1;
    bool m_channelsExpanded = true;
    bool m_dmsExpanded = true;
    int m_height = 0;
};

// The left pane of the messages tab: the header with search and "Read All", and the list.
class ConversationSidebar : public QWidget {
    Q_OBJECT
public:
    explicit ConversationSidebar(QWidget *parent = nullptr);

    void setConversations(QList<MessageChannelEntity> conversations);
    void setOptions(SidebarOptions options);
    // The open conversation: drawn selected, and listed while its section shows unread
    // conversations only.
    void setSelectedId(const QString &id);
    ConversationList *list() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }
    ChatButton *searchButton() const { return m_searchButton; }
    ChatButton *preferencesButton() const { return m_preferences; }
    ChatButton *readAllButton() const { return m_readAll; }
    void openSearch();
    void closeSearch();

    std::function<void(const MessageChannelEntity &)> onSelect;
    // "Read All": marks the unread conversations shown read; the button stays busy until
    // the marks are done and kReadAllRestMs more.
    std::function<QCoro::Task<>(const QList<MessageChannelEntity> &)> onReadAll;
    static constexpr int kReadAllRestMs = 3000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refilter();
    QList<MessageChannelEntity> m_conversations;
    SidebarOptions m_options;
    QString m_selectedId;
    QLineEdit *m_search;
    ChatButton *m_searchButton;
    ChatButton *m_preferences;
    ChatButton *m_readAll;
    ConversationList *m_list;
};

} // namespace quorin::chat_ui
