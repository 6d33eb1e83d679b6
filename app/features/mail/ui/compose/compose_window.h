#pragma once

// The floating window in which a mail is written: Close, Discard Draft and Send; To, Cc,
// Bcc, From and Subject; the body in the editor with its toolbar; the attached files,
// picked or dropped.

#include "app/features/mail/application/mail_compose.h"
#include "app/features/mail/data/mail_records.h"
#include "app/features/mail/data/mime/reply_drafts.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QVBoxLayout;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::ui {
class PanelHeader;
class QuorinButton;
}

namespace quorin::mail_ui {

class HtmlEditor;
class HtmlEditorToolbar;
class RecipientField;
class SubjectField;

class ComposeMailWindow : public QWidget {
    Q_OBJECT
public:
    explicit ComposeMailWindow(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~ComposeMailWindow() override;

    // Takes new arguments: every field starts again from them.
    void setUp(const ComposeRequest &request);
    // What the window holds now, as the arguments that would open it again.
    ComposeRequest content() const;

    // Send: the mail waits its Undo window and the window closes; nothing happens without
    // a recipient or while a send or discard runs. A mail that cannot be built is
    // reported and the window stays.
    void send();
    void discardDraft();
    // The window goes away: its content is saved as a draft when it changed (or was
    // opened to be kept) and nothing was sent or discarded; listed in the drafts dock
    // unless closed with its Close control.
    void leave(bool closedWithCloseControl);
    // Escape: an open toolbar menu closes first, then open suggestions, then the window.
    bool closeShortcutAction();

    bool isChanged() const { return m_fieldsChanged || m_bodyChanged; }
    bool isSubmitting() const { return m_submitting; }
    const QList<MailUserEntity> &recipients(int kind) const;
    const QList<MailFileEntity> &attachments() const { return m_attachments; }
    HtmlEditor *editor() const { return m_editor; }
    HtmlEditorToolbar *toolbar() const { return m_toolbar; }
    const std::optional<QString> &bodyHtml() const { return m_bodyHtml; }

    // Asks the overlay to close the window (through its one closing path).
    std::function<void(bool closedWithCloseControl)> onCloseRequested;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Built;
    Built build(bool asDraft);
    void rebuildHeader();
    void rebuildAttachments();
    void rebuildFrom();
    void addFiles(const QList<MailFileEntity> &files);
    void downloadFiles();
    void commitTypedRecipients();
    // The parts the keyboard moves between: To, Cc, Bcc (0 to 2), Subject and the body.
    static constexpr int kSubjectPart = 3, kBodyPart = 4;
    // Tab (or Shift+Tab) in `part`: on to the next part shown (or back to the one before).
    void moveFocusFrom(int part, bool back);
    void focusPart(int part, Qt::FocusReason reason);
    void notify(const QString &text);
    void setDragging(bool dragging);
    QString initialComposeHtml() const;
    void editorKeyDown(std::optional<int> code);
    // The user's signatures as the toolbar's menu offers them; followed while the window lives.
    void refreshSignatures();
    // Puts signature `number` into the signature block (none: empties it).
    void applySignature(qint64 number);
    void markChanged() { m_fieldsChanged = true; }

    state::ProviderContainer &m_container;
    ComposeRequest m_request;
    MailUserEntity m_from;
    QList<MailFileEntity> m_attachments;
    QList<MailFileEntity> m_inlineImages;
    QStringList m_failedFileIds;
    QString m_localMailId;
    std::optional<QString> m_bodyHtml;
    // The default signature of the sending account, as the block a new body starts with.
    std::optional<QString> m_signatureBlock;
    QList<ComposeSignature> m_signatures;
    std::shared_ptr<void> m_signatureWatch;
    bool m_fieldsChanged = false;
    bool m_bodyChanged = false;
    bool m_submitting = false;
    bool m_dragging = false;
    QList<int> m_pressedKeys;
    int m_setUps = 0;

    QVBoxLayout *m_column = nullptr;
    QPointer<ui::PanelHeader> m_header;
    RecipientField *m_fields[3] = {nullptr, nullptr, nullptr};
    QWidget *m_rows[3] = {nullptr, nullptr, nullptr};
    ui::QuorinButton *m_ccToggle = nullptr;
    ui::QuorinButton *m_bccToggle = nullptr;
    ui::QuorinButton *m_fromButton = nullptr;
    SubjectField *m_subject = nullptr;
    HtmlEditor *m_editor = nullptr;
    HtmlEditorToolbar *m_toolbar = nullptr;
    QWidget *m_attachmentStrip = nullptr;
    QLabel *m_dropOverlay = nullptr;
};

} // namespace quorin::mail_ui
