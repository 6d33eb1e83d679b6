#pragma once

#include "app/ui/tooltip_overlay.h"

#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_workspace_entities.h"
#include "app/ui/network_image_view.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QStaticText>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextDocument;

namespace quorin {
class ChatWorkspaceCache;
}

namespace quorin::chat_ui {

class ChatImageStore;
class MessageAudioPlayer;

// One row of a history: a message, the conversation's start header, or the placeholder
// shown while the first page loads.
struct HistoryEntry {
    enum class Kind { message, startHeader, loading };
    Kind kind = Kind::message;
    MessageEntity message;
    bool showsDate = false;
    bool showsNew = false;
    bool grouped = false;
    // Tinted: the message being edited, or the one jumped to.
    bool highlighted = false;
    // The user's own message offers edit and delete (a thread's parent is changed where
    // its conversation shows it).
    bool ownActions = true;
};

// What the rows are drawn with.
struct HistoryContext {
    MessageChannelEntity conversation;
    QList<MessageChannelEntity> conversations;
    std::shared_ptr<ChatWorkspaceCache> cache;
    std::optional<ui::ImageCredentials> credentials;
    // Thread lists show no replies button.
    bool showsReplies = true;
};

// The rows of a history as the list draws them, from the messages newest first: date
// separators, the "New" marker after the last read message, grouping of one author's
// consecutive messages, and the start header when nothing older exists.
QList<HistoryEntry> historyEntries(const QList<MessageEntity> &newestFirst, const ChatWorkspaceCache &cache,
                                   bool loading, bool atConversationStart,
                                   const std::optional<QString> &lastReadTs, bool hadUnread);
// Whether `message` (with `older` before it) is drawn in the compact form.
bool isGroupedWith(const MessageEntity &message, const MessageEntity &older);
// The date separator's text: "Wed, Sep 10" this year, "Sep 10, 2024" another.
QString dateSeparatorText(const QDateTime &time, const QDate &today);
// The start header's sentence.
QString conversationStartSentence(const MessageChannelEntity &conversation);
QString groupDmNames(const QString &customName);

// Who reacted, as the chip's tooltip names them: "You" first when the user is among
// `users`, then the display names of the known members in the reaction's order (unknown
// ids left out), joined by ", ".
QString reactionTooltipText(const QStringList &users, const QString &meId, const QList<MessageMemberEntity> &members);

// The history of a conversation or thread: a windowed list of painted rows of different
// heights (only the rows in view are laid out and drawn; never one widget per message),
// running from the newest end at the bottom. Row heights are kept by the message's ts
// and content, so a row is measured again only when it changes.
class ChannelHistoryList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ChannelHistoryList(QWidget *parent = nullptr);
    ~ChannelHistoryList() override;

    void setContext(HistoryContext context);
    // The rows, oldest first. The rows in view stay where they are unless the list was
    // at its newest end, where it stays.
    void setEntries(QList<HistoryEntry> oldestFirst);
    const QList<HistoryEntry> &entries() const { return m_entries; }

    // Pixels between the bottom of the view and the newest end (0 there).
    int offsetFromNewest() const;
    bool isAtNewestEnd() const { return offsetFromNewest() < 10; }
    void scrollToNewest();
    void scrollToMessage(const QString &ts);

    // Where a part of a message is drawn now, in viewport coordinates (empty when the
    // row is out of view): for tests and for the pointer.
    QRect messageRect(const QString &ts) const;
    QRect reactionRect(const QString &ts, const QString &name) const;
    QRect repliesRect(const QString &ts) const;
    QRect hoverActionRect(const QString &ts, const QString &action) const;
    // A file of a message: its picture or tile (`kFileOpen`), its download button
    // (`kFileDownload`) or an audio bar's play button (`kFilePlay`).
    QRect fileRect(const QString &ts, const QString &fileName, const QString &part) const;
    // The player of an audio file's bar, once the bar was drawn.
    MessageAudioPlayer *audioPlayer(const QString &fileName) const;
    // The message the pointer is on, or else the one selected by the keys: its hover
    // actions show and the message keys act on it; none when neither.
    std::optional<MessageEntity> hoveredMessage() const;
    // Selects a message by its ts (empty: none) and brings it into view; the pointer's
    // next move over a row takes the selection over.
    void selectMessage(const QString &ts);
    const QString &selectedTs() const { return m_selectedTs; }
    // The ts of the newest message, and of the message `steps` rows older (negative:
    // newer) than `ts`; empty when there is none.
    QString newestMessageTs() const;
    QString messageTsBeside(const QString &ts, int steps) const;
    // How many rows were laid out to draw the last frame, and how many bodies are held.
    int paintedRowCount() const { return m_paintedRows; }
    qsizetype heldDocumentCount() const { return m_documents.size(); }
    int contentHeight() const { return m_total; }

    ChatImageStore *images() const { return m_images; }
    const HistoryContext &context() const { return m_context; }
    // The tooltip over the reaction chip the pointer is on; null while none shows.
    ui::TooltipBox *reactionTooltip() const;

    static constexpr const char *kActionReact = "react";
    static constexpr const char *kActionThread = "thread";
    static constexpr const char *kActionTask = "task";
    static constexpr const char *kActionEdit = "edit";
    static constexpr const char *kActionDelete = "delete";
    static constexpr const char *kFileOpen = "open";
    static constexpr const char *kFileDownload = "download";
    static constexpr const char *kFilePlay = "play";

Q_SIGNALS:
    void reactionClicked(const MessageEntity &message, const QString &name);
    void reactionPickerRequested(const MessageEntity &message, const QPoint &globalPos);
    void threadRequested(const MessageEntity &message);
    // `anchor`: the button, in viewport coordinates.
    void taskRequested(const MessageEntity &message, const QRect &anchor);
    void editRequested(const MessageEntity &message);
    void deleteRequested(const MessageEntity &message);
    void linkActivated(const QUrl &url);
    void nearOldestEnd();
    void offsetChanged(int offsetFromNewest);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Hit {
        QRect rect;
        int entry = -1;
        enum class Kind { reaction, replies, action, link, file } kind = Kind::reaction;
        QString name;
        MessageFileEntity file{};
        int imageIndex = -1;
    };
    enum class FileShape { image, video, audio, tile };
    void paintFile(QPainter &painter, int index, FileShape shape, const QRect &box, const MessageFileEntity &file,
                   int imageIndex, std::vector<Hit> &hits);
    void activateFile(const MessageEntity &message, const Hit &hit);
    MessageAudioPlayer *audioPlayerFor(const MessageFileEntity &file);
    int rowHeight(int index);
    // A one-line label drawn with its top left at `topLeft` in the painter's font, laid out
    // once per text and font (names and times come back frame after frame); its size.
    QSizeF drawLabel(QPainter &painter, const QPointF &topLeft, const QString &text);
    // The keys of a row's body and height: its ts and a hash of what is drawn, worked out
    // once when the rows are set (a large message is not hashed again at every paint).
    struct RowKeys {
        QString body;
        QString height;
    };
    RowKeys rowKeys(const HistoryEntry &entry);
    struct BodyRecord {
        std::optional<QString> text;
        std::optional<QList<SlackMessageBlockEntity>> blocks;
        std::optional<QList<SlackMessageAttachmentEntity>> attachments;
        std::optional<SlackMessageEntitySubtype> subtype;
        std::optional<QJsonObject> edited;
        quint64 number = 0;
    };
    QString heightKey(int index) const;
    QTextDocument *bodyDocument(int index, int width);
    QString bodyHtml(const MessageEntity &message) const;
    int bodyWidth() const;
    void relayout(std::optional<std::pair<QString, int>> anchor);
    // Rows out of reach of the view stand at a height guessed from their text until they
    // come near it: opening a long history measures only what can be seen.
    int estimatedHeight(const HistoryEntry &entry, int charWidth, int lineHeight) const;
    void measureAround(int contentY);
    void placeRows();
    std::optional<std::pair<QString, int>> topAnchor() const;
    int entryAt(int contentY) const;
    void paintEntry(QPainter &painter, int index, int top, std::vector<Hit> &hits);
    void paintMessage(QPainter &painter, int index, QRect row, std::vector<Hit> &hits);
    const Hit *hitAt(const QPoint &point) const;
    int indexOfTs(const QString &ts) const;
    int contentTopOf(int index) const { return m_tops.at(index); }

    void showReactionTooltip(const Hit *hit);
    QWidget *m_tipAnchor = nullptr;
    ui::TooltipOverlayController *m_tipController = nullptr;
    ui::TooltipOverlay *m_tip = nullptr;
    QString m_tipText;
    HistoryContext m_context;
    // What in the context changes how bodies are drawn: while it stays the same, a new
    // context (a republished conversation list) keeps the converted bodies and heights.
    size_t m_contextSignature = 0;
    QList<HistoryEntry> m_entries;
    std::vector<RowKeys> m_keys;
    QHash<QString, BodyRecord> m_bodies;
    quint64 m_bodyNumber = 0;
    std::vector<int> m_heights;
    std::vector<char> m_measured;
    std::vector<int> m_tops;
    bool m_measuring = false;
    int m_total = 0;
    int m_widthForLayout = -1;
    QHash<QString, int> m_heightCache;
    QHash<QString, QStaticText> m_labels;
    static constexpr int kHeldLabels = 512;
    // Bodies by ts and content, the most recently used last; the oldest go.
    QHash<QString, std::shared_ptr<QTextDocument>> m_documents;
    QStringList m_documentOrder;
    std::vector<Hit> m_hits;
    int m_hovered = -1;
    QString m_selectedTs;
    // The row whose hover actions show: the hovered one, else the selected one.
    int activeIndex() const;
    int m_paintedRows = 0;
    bool m_askedOlder = false;
    ChatImageStore *m_images;
    // Audio bars' players by file, kept while the list lives so playback goes on while
    // the bar is scrolled out of view; the idle ones go once many are held.
    QHash<QString, MessageAudioPlayer *> m_audio;
    QSet<QString> m_downloading;
};

} // namespace quorin::chat_ui
