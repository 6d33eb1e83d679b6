#include "app/features/mail/ui/details/mail_content_view.h"

#include "app/features/mail/data/mime/mail_snippet.h"
#include "app/features/mail/ui/body/mail_body_web_view.h"
#include "app/ui/app_theme.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace quorin::mail_ui {

namespace {

bool hasMedia(const QString &html)
{
    static const QRegularExpression media(QStringLiteral("<(img|video|iframe|embed|object)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return media.match(html).hasMatch();
}

QColor pillColor()
{
    return ui::isDarkMode() ? QColor(0x48, 0x48, 0x4a) : QColor(0xdb, 0xdb, 0xe0);
}

QColor glyphColor()
{
    return ui::isDarkMode() ? QColor(Qt::white) : QColor(Qt::black);
}

ui::TextLabel *bodyLabel(const QString &html, QWidget *parent)
{
    return new ui::TextLabel(ui::TextSpan::plain(htmlPreviewText(html)), [] { return ui::bodyLargeTextStyle(); },
                             ui::ThemeColor(&ui::themeOnSurfaceColor), Qt::AlignLeft | Qt::AlignTop, parent);
}

QList<MailFileEntity> inlineAttachments(const MailEntity &message)
{
    QList<MailFileEntity> files;
    for (const MailFileEntity &file : message.attachments()) {
        if (!file.cid.trimmed().isEmpty())
            files << file;
    }
    return files;
}

// A body segment's room: text gets 16 px at the sides and 12 px above, media the whole width.
QWidget *segment(QWidget *body, bool media)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(0);
    if (media)
        layout->setContentsMargins(0, 0, 0, 0);
    else
        ui::styleMargins(box, layout, QMarginsF(16, 12, 16, 0));
    layout->addWidget(body);
    return box;
}

} // namespace

MailBodyParts shownMailBodyParts(const QString &html)
{
    MailBodyParts parts = detectQuotedText(html);
    if (htmlPreviewText(parts.main).isEmpty() && !hasMedia(parts.main) && !parts.quoted.trimmed().isEmpty())
        return {parts.quoted, QString()};
    return parts;
}

QString resolveCidImages(const QString &html, const QList<MailFileEntity> &attachments, const QHash<QString, QString> &base64ById)
{
    QString resolved = html;
    for (const MailFileEntity &file : attachments) {
        const QString cid = file.cid.trimmed();
        const auto data = base64ById.constFind(file.id);
        if (cid.isEmpty() || data == base64ById.cend())
            continue;
        resolved.replace(QStringLiteral("cid:") + cid, QStringLiteral("data:") + file.mimeType + QStringLiteral(";base64,") + *data);
    }
    return resolved;
}

MailContentView::MailContentView(const QString &html, Settings settings, QWidget *parent)
    : QWidget(parent), m_html(html), m_settings(std::move(settings)), m_dark(ui::isDarkMode())
{
    build();
    // The content follows the app's theme: a switch reloads the bodies with the other page.
    ui::onStyleChanged(this, [this] {
        if (ui::isDarkMode() == m_dark)
            return;
        m_dark = ui::isDarkMode();
        showBodies();
    });
    if (!inlineAttachments(m_settings.message).isEmpty() && m_settings.fetchAttachments)
        QTimer::singleShot(0, this, &MailContentView::fetchInlineImages);
}

void MailContentView::build()
{
    m_splitHtml = resolveCidImages(m_html, inlineAttachments(m_settings.message), m_inlineImages);
    m_parts = shownMailBodyParts(m_splitHtml);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *main = new MailBodyHtmlView(m_settings.tab, this);
    if (main->hasWebView()) {
        m_mainView = main;
        main->setObjectName(QStringLiteral("mailCardBody"));
        main->webView()->onTap = m_settings.onTap;
        column->addWidget(segment(main, hasMedia(m_parts.main)));
    } else {
        delete main;
        auto *label = bodyLabel(m_parts.main, this);
        label->setObjectName(QStringLiteral("mailCardBody"));
        column->addWidget(label);
    }
    if (!m_parts.quoted.trimmed().isEmpty()) {
        ui::QuorinButtonStyle pill;
        pill.width = 24;
        pill.height = 14;
        pill.borderRadius = 7;
        pill.margin = QMarginsF(16, 12, 0, 12);
        pill.backgroundColor = ui::ThemeColor(&pillColor);
        pill.cursor = Qt::PointingHandCursor;
        m_toggle = new ui::QuorinButton(pill, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
        m_toggle->setObjectName(QStringLiteral("mailQuotedToggle"));
        m_toggle->setToolTip(QStringLiteral("Show quoted text"));
        m_toggle->setChild(new ui::TextLabel(QStringLiteral("\u2022\u2022\u2022"), [] { return ui::labelSmallTextStyle(); },
                                             ui::ThemeColor(&glyphColor)));
        m_toggle->onTap = [this] { toggleQuoted(); };
        column->addWidget(m_toggle, 0, Qt::AlignLeft);
        if (m_mainView) {
            // Loaded from the start, shown when unfolded.
            m_quotedView = new MailBodyHtmlView(m_settings.tab, this);
            m_quotedView->setObjectName(QStringLiteral("mailCardQuoted"));
            m_quotedView->webView()->onTap = m_settings.onTap;
            m_quotedView->setHiddenBody(true);
            column->addWidget(segment(m_quotedView, hasMedia(m_parts.quoted)));
        } else {
            m_quotedLabel = bodyLabel(m_parts.quoted, this);
            m_quotedLabel->setObjectName(QStringLiteral("mailCardQuoted"));
            m_quotedLabel->setVisible(false);
            column->addWidget(m_quotedLabel);
        }
    }
    showBodies();
}

void MailContentView::showBodies()
{
    if (m_mainView)
        m_mainView->setBody(m_parts.main, m_dark);
    if (m_quotedView)
        m_quotedView->setBody(m_parts.quoted, m_dark);
}

void MailContentView::fetchInlineImages()
{
    QStringList ids;
    for (const MailFileEntity &file : inlineAttachments(m_settings.message)) {
        if (!file.id.isEmpty())
            ids << file.id;
    }
    if (ids.isEmpty())
        return;
    QPointer<MailContentView> self(this);
    m_settings.fetchAttachments(ids, m_settings.message, [self](MailAttachmentData data) {
        if (!self)
            return;
        bool stored = false;
        for (auto it = data.cbegin(); it != data.cend(); ++it) {
            if (!it.value())
                continue;
            self->m_inlineImages.insert(it.key(), QString::fromLatin1(it.value()->toBase64()));
            stored = true;
        }
        if (!stored)
            return;
        // The split is made again from the resolved body; the bodies reload with the images.
        const QString resolved = resolveCidImages(self->m_html, inlineAttachments(self->m_settings.message), self->m_inlineImages);
        if (resolved == self->m_splitHtml)
            return;
        self->m_splitHtml = resolved;
        self->m_parts = shownMailBodyParts(resolved);
        self->showBodies();
    });
}

void MailContentView::toggleQuoted()
{
    m_showQuoted = !m_showQuoted;
    if (m_quotedView)
        m_quotedView->setHiddenBody(!m_showQuoted);
    if (m_quotedLabel)
        m_quotedLabel->setVisible(m_showQuoted);
}

} // namespace quorin::mail_ui
