#include "app/features/mail/ui/details/mail_content_view.h"

#include "app/features/mail/data/mime/mail_snippet.h"
#include "app/ui/app_theme.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"

#include <QPainter>
#include <QRegularExpression>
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
    // The body as text until the mail page opens it in a web view.
    return new ui::TextLabel(ui::TextSpan::plain(htmlPreviewText(html)), [] { return ui::bodyLargeTextStyle(); },
                             ui::ThemeColor(&ui::themeOnSurfaceColor), Qt::AlignLeft | Qt::AlignTop, parent);
}

} // namespace

MailBodyParts shownMailBodyParts(const QString &html)
{
    MailBodyParts parts = detectQuotedText(html);
    if (htmlPreviewText(parts.main).isEmpty() && !hasMedia(parts.main) && !parts.quoted.trimmed().isEmpty())
        return {parts.quoted, QString()};
    return parts;
}

MailContentView::MailContentView(const QString &html, QWidget *parent) : QWidget(parent), m_parts(shownMailBodyParts(html))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *main = bodyLabel(m_parts.main, this);
    main->setObjectName(QStringLiteral("mailCardBody"));
    column->addWidget(main);
    if (m_parts.quoted.trimmed().isEmpty())
        return;

    ui::QuorinButtonStyle pill;
    pill.width = 24;
    pill.height = 14;
    pill.borderRadius = 7;
    pill.margin = QMarginsF(16, 12, 0, 12);
    pill.backgroundColor = ui::ThemeColor(&pillColor);
    pill.cursor = Qt::PointingHandCursor;
    auto *toggle = new ui::QuorinButton(pill, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
    toggle->setObjectName(QStringLiteral("mailQuotedToggle"));
    toggle->setToolTip(QStringLiteral("Show quoted text"));
    toggle->setChild(new ui::TextLabel(QStringLiteral("\u2022\u2022\u2022"), [] { return ui::labelSmallTextStyle(); },
                                       ui::ThemeColor(&glyphColor)));
    toggle->onTap = [this] { toggleQuoted(); };
    column->addWidget(toggle, 0, Qt::AlignLeft);

    m_quoted = bodyLabel(m_parts.quoted, this);
    m_quoted->setObjectName(QStringLiteral("mailCardQuoted"));
    m_quoted->setVisible(false);
    column->addWidget(m_quoted);
}

void MailContentView::toggleQuoted()
{
    m_showQuoted = !m_showQuoted;
    m_quoted->setVisible(m_showQuoted);
}

} // namespace quorin::mail_ui
