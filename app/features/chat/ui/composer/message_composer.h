#pragma once

#include <QList>
#include "app/features/chat/logic/message_file_list_controller.h"
#include "app/features/chat/ui/composer/composer_format.h"
#include "app/features/chat/ui/message/emoji_picker.h"

#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class QSyntaxHighlighter;

namespace quorin::ui {
class QuorinButton;
}

namespace quorin::chat_ui {


// A mention the composer can insert: what it shows after "@" (a conversation after "#")
// and how it sorts, with what it names.
struct MentionCandidate {
    QString label;
    // "member", "group", "channel" (a conversation) or "broadcast": one kind and label is
    // listed once.
    QString kind;
    QString detail;
    // The member, group or conversation the mention names; none for a broadcast.
    std::optional<MessageMemberEntity> member{};
    std::optional<MessageGroupEntity> group{};
    std::optional<MessageChannelEntity> channel{};
    bool operator==(const MentionCandidate &) const = default;
};

// The composer's text of a mention: U+200B, `sign` ("@", or "#" before a conversation's
// name), the label, U+200B and one blank.
QString mentionText(const QString &label, QChar sign = QLatin1Char('@'));

// "Add message (Press Ctrl↑ to focus the last message)".
QString composerHintText();
// The query of a mention being typed before `caret` in `text`: the text after an "@" that
// starts the text or follows a blank or a line break; none when no mention is typed.
std::optional<QString> mentionQueryBefore(const QString &text, int caret);

// The text field of the composer: Enter sends, Shift+Enter breaks the line, the format
// keys and markdown line starts format; while the mention list is open its keys go to
// the list. Quoted lines get their rule and code lines their shade painted here.
class ComposerEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit ComposerEdit(QWidget *parent = nullptr);
    std::function<bool(QKeyEvent *)> keyHook;
    // Pasted files and pictures; true when they were taken (the text paste then does not run).
    std::function<bool(const QMimeData *)> fileHook;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};

// The list of mentions under the composer while "@" and a name are typed.
class MentionPopup : public QWidget {
    Q_OBJECT
public:
    explicit MentionPopup(QWidget *parent = nullptr);
    void setCandidates(QList<MentionCandidate> candidates);
    const QList<MentionCandidate> &candidates() const { return m_candidates; }
    int highlighted() const { return m_highlighted; }
    void moveHighlight(int step);
    std::function<void(const MentionCandidate &)> onChosen;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<MentionCandidate> m_candidates;
    int m_highlighted = 0;
};

// The composer of a conversation or thread: the text field over a row of format buttons,
// the emoji button and the send button.
class MessageUploadFiles;

// The files a paste carries: local files it names, else a picture. A picture is named
// "Clipboard_" with the time of the paste and known by its content, so the same picture
// pasted twice is attached once and two pictures pasted within a second are both kept.
QList<LocalFileEntity> pastedFiles(const QMimeData &source, const QDateTime &now);

class MessageComposer : public QWidget {
    Q_OBJECT
public:
    explicit MessageComposer(QString placeholder, QWidget *parent = nullptr);
    ~MessageComposer() override;

    // Candidates for the query typed after "@" (empty query: all).
    std::function<QList<MentionCandidate>(const QString &query)> mentionSource;
    // The composer's HTML when the user sends; the composer is cleared first and the
    // text comes back through setHtml when the send fails.
    std::function<void(const QString &html)> onSend;
    // Escape without the mention list: true when the view took it (it left an edit).
    std::function<void()> onEscape;
    // The Cancel button beside Send, shown while a message is edited.
    std::function<void()> onCancelEdit;
    // The targets of the mentions a loaded message holds, for the send flow to resolve.
    std::function<void(const LoadedMentions &mentions)> onMentionsLoaded;
    // Ctrl+Up (Shift may be held too): the view selects its newest message; the editor
    // then gives up the focus.
    std::function<void()> onSelectLatestMessage;
    // Every edit of the text, for the draft.
    std::function<void(const QString &html)> onEdited;
    // A file pasted into the composer, to attach.
    std::function<void(const LocalFileEntity &file)> onAttach;
    // Whether attached files alone make something to send.
    std::function<bool()> hasSendableFiles;
    // Whether an attached file is still on its way (the attach button waits then).
    std::function<bool()> hasUploadingFiles;

    ComposerEdit *editor() const { return m_edit; }
    MentionPopup *mentionPopup() const { return m_popup; }
    EmojiPicker *emojiPicker() const { return m_picker; }
    // Called as the emoji picker opens, to give it the frequently used and custom emoji.
    std::function<void(EmojiPicker &)> onEmojiPickerOpening;
    QWidget *emojiButton() const { return m_emojiButton; }
    QWidget *boldButton() const { return formatButton(ComposerFormat::bold); }
    // The toolbar's button of a format.
    QWidget *formatButton(ComposerFormat format) const;
    ui::QuorinButton *cancelButton() const { return m_cancelButton; }
    QWidget *sendButton() const { return m_sendButton; }
    QWidget *attachButton() const { return m_attachButton; }
    // Opens the dialog that picks files to attach, unless a file is still uploading or
    // the composer takes no files.
    void pickFiles();
    MessageUploadFiles *uploadStrip() const { return m_strip; }

    QString html() const;
    bool isEmpty() const;
    // Loads a message, a draft or a text sent back: mentions in the composer's mention
    // form, their targets recorded (onMentionsLoaded), the caret at the end.
    void setHtml(const QString &html);
    // The tab whose screen holds the composer: its buttons' shortcut tooltips belong to it.
    void setTab(int tab);
    void clear();
    void focusEditor();
    // Shows the send failure for a second: the frame and the send button turn red.
    void flashSendFailed();
    static constexpr int kSendFailedMs = 1000;
    void insertEmoji(const QString &characters);
    void toggleBold();
    void toggleFormat(ComposerFormat format);
    // The ts of the message being edited; none for a new message. Set it through
    // setEditingTs, which shows Cancel and keeps Attach off meanwhile.
    std::optional<QString> editingTs;
    void setEditingTs(std::optional<QString> ts);
    // Everything chosen from the mention list while the composer lives, in the order
    // chosen: the send flow resolves the message's mentions against them too.
    QList<MessageMemberEntity> pickedMembers;
    QList<MessageGroupEntity> pickedGroups;
    QList<MessageChannelEntity> pickedChannels;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    bool handleMarkdownStart();
    bool handleBackquote();
    void scheduleFormatReset();
    void fitEditorHeight();
    void buildToolbar(class QHBoxLayout *row);
    void refreshToolbar();
    void send();
    void updateMentions();
    void insertMention(const MentionCandidate &candidate);
    void placePopup();
    void openEmojiPicker();

    bool pasteFiles(const QMimeData *source);

    ComposerEdit *m_edit;
    MessageUploadFiles *m_strip;
    QSyntaxHighlighter *m_highlighter;
    QPointer<MentionPopup> m_popup;
    QPointer<EmojiPicker> m_picker;
    QList<std::pair<ComposerFormat, ui::QuorinButton *>> m_formatButtons;
    ui::QuorinButton *m_cancelButton = nullptr;
    std::optional<int> m_tab;
    QWidget *m_emojiButton;
    QWidget *m_sendButton;
    QWidget *m_attachButton;
    bool m_failedFlash = false;
    int m_failedFlashes = 0;
};

} // namespace quorin::chat_ui
