#pragma once

#include "app/core/tab_type.h"
#include "app/features/mail/data/mail_datasource.h"
#include "app/features/mail/data/mail_entity.h"
#include "app/features/mail/ui/details/mail_quoted_text.h"

#include <QHash>
#include <QWidget>

#include <functional>

namespace quorin::ui {
class QuorinButton;
class TextLabel;
} // namespace quorin::ui

namespace quorin::mail_ui {

class MailBodyHtmlView;

// The body of one expanded message: its own text, and the quoted history folded behind a
// three-dot toggle. Bodies show as mail pages in web views (as text where web views
// cannot start); the message's inline images are fetched once and shown in place of
// their "cid:" references.
class MailContentView : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        TabType tab = TabType::mail;
        MailEntity message;
        // Fetches the message's attachments by id; an empty map on failure.
        std::function<void(const QStringList &ids, const MailEntity &message, std::function<void(MailAttachmentData)> done)>
            fetchAttachments;
        // A press in a body.
        std::function<void()> onTap;
    };
    MailContentView(const QString &html, Settings settings, QWidget *parent = nullptr);

    const QString &sourceHtml() const { return m_html; }
    const MailBodyParts &parts() const { return m_parts; }
    bool quotedShown() const { return m_showQuoted; }
    bool showsWebViews() const { return m_mainView != nullptr; }
    MailBodyHtmlView *mainView() const { return m_mainView; }
    MailBodyHtmlView *quotedView() const { return m_quotedView; }

private:
    void build();
    void toggleQuoted();
    void fetchInlineImages();
    void showBodies();

    QString m_html;
    Settings m_settings;
    MailBodyParts m_parts;
    QString m_splitHtml;
    bool m_showQuoted = false;
    bool m_dark = false;
    // Attachment id -> base64 text of its bytes.
    QHash<QString, QString> m_inlineImages;
    QWidget *m_quotedLabel = nullptr;
    MailBodyHtmlView *m_mainView = nullptr;
    MailBodyHtmlView *m_quotedView = nullptr;
    ui::QuorinButton *m_toggle = nullptr;
};

// The parts a body shows: when the main part reads as nothing and holds no media, the
// quoted part is shown as the main one.
MailBodyParts shownMailBodyParts(const QString &html);

// `html` with each "cid:" reference to one of `attachments` whose bytes are in
// `base64ById` written as a data address of its type.
QString resolveCidImages(const QString &html, const QList<MailFileEntity> &attachments, const QHash<QString, QString> &base64ById);

} // namespace quorin::mail_ui
