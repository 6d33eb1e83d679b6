#pragma once

#include "app/ui/quorin_button.h"

#include "app/features/chat/data/slack_workspace_entities.h"
#include "app/features/chat/ui/sidebar/sidebar_options.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QLineEdit;
class QVariantAnimation;

namespace quorin::ui {
class IconView;
class LoadingSpinner;
} // namespace quorin::ui

namespace quorin::chat_ui {

class ChatButton;
class ChatImageStore;

// The two sections of the sidebar, as filtered and sorted for display.
struct SidebarLists {
    QList<MessageChannelEntity> channels;
    QList<MessageChannelEntity> dms;
};

// Channels (neither direct nor group direct messages) sorted by their names' code units
// (newest first when `options` say so), direct messages newest first; only named
// conversations that are not hidden and whose name contains the search text (ignoring
// case). While no search text is typed, a section set to unread only keeps its unread
// conversations and the open one (`openId`). A `workspaceId` keeps only that workspace's
// conversations.
SidebarLists sidebarLists(const QList<MessageChannelEntity> &conversations, const QString &search,
                          const SidebarOptions &options = {}, const QString &openId = {},
                          const QString &workspaceId = {});

// A connected workspace as the sidebar shows it: its name and its small picture.
struct SidebarWorkspace {
    QString name;
    QString iconUrl;
    bool operator==(const SidebarWorkspace &) const = default;
};

// The painted rows of the sidebar: a header per section (pressing it folds the section,
// its chevron turning), the card that leads to the channel list's settings, and one row
// per conversation with its unread mark. With several workspaces a row starts with its
// workspace's picture, which narrows the search to that workspace.
class ConversationList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ConversationList(QWidget *parent = nullptr);
    ~ConversationList() override;
    void setLists(SidebarLists lists);
    void setSelectedId(const QString &id);
    // The workspaces listed, by id: with two or more, rows show their workspace's picture.
    void setWorkspaces(QHash<QString, SidebarWorkspace> workspaces);
    void setImageStore(ChatImageStore *images);
    // The card under the Channels header (while the section is open).
    void setTutorialShown(bool shown);
    const SidebarLists &lists() const { return m_lists; }
    // Where the row of a conversation is drawn now (viewport coordinates); empty when it is
    // not shown.
    QRect rowRect(const QString &conversationId) const;
    QRect sectionRect(bool dms) const;
    // The workspace picture of a row; empty while rows show the kind of conversation.
    QRect workspaceIconRect(const QString &conversationId) const;
    // The card's button; empty while the card is not shown.
    QRect tutorialButtonRect() const;
    bool showsWorkspaceIcons() const { return m_workspaces.size() >= 2; }
    // The workspace picture a row draws now; null while it draws the kind of conversation
    // in its place (no picture yet, or none to be had).
    QImage workspaceIconOf(const QString &conversationId) const;
    bool channelsExpanded() const { return m_channelsExpanded; }
    bool dmsExpanded() const { return m_dmsExpanded; }
    // Opens the section when it is folded.
    void expandSection(bool dms);
    // How far a section's chevron is turned now, in turns: 0 open, -0.25 folded.
    double chevronTurn(bool dms) const { return dms ? m_dmsTurn : m_channelsTurn; }
    static constexpr int kChevronTurnMs = 300;

    std::function<void(const MessageChannelEntity &)> onSelect;
    std::function<void(const QString &workspaceId)> onWorkspaceFilter;
    std::function<void()> onTutorialPressed;
    // The address of the picture of the person a direct message is with (empty when not
    // known): the row shows it in place of the kind of conversation.
    std::function<QString(const MessageChannelEntity &)> pictureOf;
    // The person's picture a direct message's row draws now; null while it draws the glyph.
    QImage personPictureOf(const QString &conversationId) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Row {
        enum class Kind { channelsTitle, tutorial, dmsTitle, conversation } kind;
        MessageChannelEntity conversation;
        QRect rect;
    };
    void relayout();
    void toggleSection(bool dms);
    void paintHeader(QPainter &painter, const Row &row, const QRect &at) const;
    void paintTutorial(QPainter &painter, const QRect &at) const;
    QRect iconBox(const QRect &rowAt) const;
    QRect tutorialButtonIn(const QRect &cardAt) const;
    const Row *rowOf(const QString &conversationId) const;
    SidebarLists m_lists;
    std::vector<Row> m_rows;
    QHash<QString, SidebarWorkspace> m_workspaces;
    ChatImageStore *m_images = nullptr;
    QString m_selected;
    int m_hovered = -1;
    bool m_channelsExpanded = true;
    bool m_dmsExpanded = true;
    bool m_tutorialShown = false;
    double m_channelsTurn = 0;
    double m_dmsTurn = 0;
    QVariantAnimation *m_channelsChevron;
    QVariantAnimation *m_dmsChevron;
    int m_height = 0;
};

// The chosen workspace at the start of the search field: its picture, its name and a
// button that lets it go.
class WorkspaceChip : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceChip(QWidget *parent = nullptr);
    void setWorkspace(SidebarWorkspace workspace, int maximumNameWidth);
    void setImageStore(ChatImageStore *images) { m_images = images; }
    const SidebarWorkspace &workspace() const { return m_workspace; }
    QRect clearRect() const;
    // Whether the chip draws the workspace's picture (else the generic workspace glyph).
    bool showsPicture() const;
    QSize sizeHint() const override;

    std::function<void()> onClear;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    SidebarWorkspace m_workspace;
    ChatImageStore *m_images = nullptr;
    int m_maximumNameWidth = 0;
};

// The left pane of the messages tab: the header with search and "Read All", and the list.
class ConversationSidebar : public QWidget {
    Q_OBJECT
public:
    explicit ConversationSidebar(QWidget *parent = nullptr);

    void setConversations(QList<MessageChannelEntity> conversations);
    // The workspaces the conversations come from, by id.
    void setWorkspaces(QHash<QString, SidebarWorkspace> workspaces);
    void setOptions(SidebarOptions options);
    void setTutorialShown(bool shown);
    // The open conversation: drawn selected, and listed while its section shows unread
    // conversations only.
    void setSelectedId(const QString &id);
    ConversationList *list() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }
    ChatButton *searchButton() const { return m_searchButton; }
    QWidget *preferencesButton() const { return m_preferences; }
    ChatButton *readAllButton() const { return m_readAll; }
    WorkspaceChip *workspaceChip() const { return m_chip; }
    // What leads the open search field while no workspace chip does: the search glyph, or
    // the spinner while the conversation list loads.
    ui::IconView *searchGlyph() const { return m_searchGlyph; }
    ui::LoadingSpinner *searchSpinner() const { return m_searchSpinner; }
    void setListLoading(bool loading);
    // The workspace the search is narrowed to; empty for every workspace.
    QString workspaceFilter() const { return m_workspaceFilter; }
    void openSearch();
    // Opens the search narrowed to one workspace's conversations.
    void openSearchIn(const QString &workspaceId);
    // Ends the search: its text and its workspace go.
    void closeSearch();

    std::function<void(const MessageChannelEntity &)> onSelect;
    // "Read All": marks the unread conversations shown read; the button stays busy until
    // the marks are done and kReadAllRestMs more.
    std::function<QCoro::Task<>(const QList<MessageChannelEntity> &)> onReadAll;
    static constexpr int kReadAllRestMs = 3000;
    // The card's button: the settings window's Chat page, and the card is done with.
    std::function<void()> onEditChannelList;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refilter();
    void showChip();
    void showSearchLead();
    QList<MessageChannelEntity> m_conversations;
    QHash<QString, SidebarWorkspace> m_workspaces;
    SidebarOptions m_options;
    QString m_selectedId;
    QString m_workspaceFilter;
    ChatImageStore *m_images;
    WorkspaceChip *m_chip;
    ui::IconView *m_searchGlyph;
    ui::LoadingSpinner *m_searchSpinner;
    bool m_listLoading = false;
    QLineEdit *m_search;
    ChatButton *m_searchButton;
    ui::QuorinButton *m_preferences;
    ChatButton *m_readAll;
    ConversationList *m_list;
};

} // namespace quorin::chat_ui
