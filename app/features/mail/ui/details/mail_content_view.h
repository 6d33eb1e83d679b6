#pragma once

#include "app/features/mail/ui/details/mail_quoted_text.h"

#include <QWidget>

namespace quorin::ui {
class QuorinButton;
class TextLabel;
} // namespace quorin::ui

namespace quorin::mail_ui {

// The body of one expanded message: its own text, and the quoted history folded behind a
// three-dot toggle.
class MailContentView : public QWidget {
public:
    explicit MailContentView(const QString &html, QWidget *parent = nullptr);

    const MailBodyParts &parts() const { return m_parts; }
    bool quotedShown() const { return m_showQuoted; }

private:
    void toggleQuoted();

    MailBodyParts m_parts;
    bool m_showQuoted = false;
    ui::TextLabel *m_quoted = nullptr;
};

// The parts a body shows: when the main part reads as nothing and holds no media, the
// quoted part is shown as the main one.
MailBodyParts shownMailBodyParts(const QString &html);

} // namespace quorin::mail_ui
