#pragma once

// The editor's formatting row: font size, bold, italic, underline, colour, alignment,
// lists, indent, image, link, and, where the host gives them, signatures and attach. It sends commands to its editor and shows the format
// the page reports at the caret.

#include "app/features/mail/data/mail_records.h"
#include "app/features/mail/ui/compose/html_editor_scripts.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorin::ui {
class QuorinButton;
}

namespace quorin::mail_ui {

class HtmlEditor;

class HtmlEditorToolbar : public QWidget {
    Q_OBJECT
public:
    using FilesAttached = std::function<void(QList<MailFileEntity>)>;
    // A signature's number, or -1 for none.
    using SignaturePicked = std::function<void(qint64 number)>;
    HtmlEditorToolbar(HtmlEditor *editor, FilesAttached onFilesAttached, QWidget *parent = nullptr);
    ~HtmlEditorToolbar() override;

    // Shows the signature menu with "None" and these signatures (an empty list included);
    // none hides it.
    void setSignatures(std::optional<QList<qint64>> numbers, SignaturePicked onPicked);

    // The page's report of the format at the caret.
    void applyFormatSettings(const EditorFormatState &state);
    const EditorFormatState &state() const { return m_state; }

    bool isMenuOpen() const { return m_menu != nullptr; }
    void closeMenu();
    // The open menu's panel (a menu or the colour dialog), for the screen's tests.
    QWidget *menuPanel() const { return m_panel; }
    ui::QuorinButton *button(const QString &name) const;

private:
    ui::QuorinButton *addButton(const QString &name, char32_t glyph, std::function<void()> onTap);
    void toggle(bool EditorFormatState::*flag, const QString &command);
    void openMenu(ui::QuorinButton *anchor, QWidget *panel, double height);
    void openListMenu(ui::QuorinButton *anchor, const QList<std::pair<QString, std::function<void()>>> &entries, double height);
    void openColorDialog(ui::QuorinButton *anchor);
    void openLinkPanel(ui::QuorinButton *anchor, const QString &url, const QString &text);
    void insertImage();
    void attachFiles();
    void refresh();

    QPointer<HtmlEditor> m_editor;
    FilesAttached m_onFilesAttached;
    std::optional<QList<qint64>> m_signatures;
    SignaturePicked m_onSignaturePicked;
    EditorFormatState m_state;
    QList<ui::QuorinButton *> m_buttons;
    QPointer<QWidget> m_menu;
    QPointer<QWidget> m_panel;
};

} // namespace quorin::mail_ui
