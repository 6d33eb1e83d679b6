#include "app/features/mail/ui/list/mail_row.h"

#include "app/core/colors.h"
#include "app/core/time/calendar_dates.h"
#include "app/features/mail/application/mail_inbox_link.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>

namespace quorin::mail_ui {

namespace {

constexpr char32_t kPinGlyph = 59537;

QString caption(const MailUserEntity &user)
{
    if (user.name && !user.name->isEmpty())
        return *user.name;
    return user.email;
}

// "Ann Lee <ann@example.com>" -> the address and the name around it.
std::optional<MailUserEntity> parseMailboxText(const QString &text)
{
    static const QRegularExpression address(QStringLiteral("\\b[\\w.-]+@[\\w.-]+\\.\\w{2,8}\\b"));
    const QRegularExpressionMatch match = address.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    MailUserEntity user;
    user.email = match.captured();
    QString name = text;
    name.replace(QStringLiteral("<") + user.email + QStringLiteral(">"), QString());
    name.remove(QLatin1Char('"'));
    name = name.trimmed();
    if (!name.isEmpty())
        user.name = name;
    return user;
}

std::optional<QString> gmailFromHeader(const GmailMessage &message)
{
    if (!message.payload || !message.payload->headers)
        return std::nullopt;
    for (const GmailMessagePartHeader &header : *message.payload->headers) {
        if (header.name && header.name->toLower() == QLatin1String("from"))
            return header.value;
    }
    return std::nullopt;
}

QString joinedCaptions(const QList<MailUserEntity> &users)
{
    QStringList captions;
    for (const MailUserEntity &user : users)
        captions << caption(user);
    return captions.join(QStringLiteral(", "));
}

} // namespace

QString mailRowDateLabel(const MailEntity &mail, const QDateTime &now)
{
    const std::optional<QDateTime> received = mail.receivedAt();
    if (!received)
        return {};
    const QDateTime local = received->toLocalTime();
    const QDateTime today = now.toLocalTime();
    if (local.date() == today.date())
        return formatWithSkeleton(local, QStringLiteral("jm"));
    if (local.date() == today.addSecs(-24 * 3600).date())
        return QStringLiteral("Yesterday");
    if (local.date().year() == today.date().year())
        return formatWithSkeleton(local, QStringLiteral("MMMd"));
    return formatWithSkeleton(local, QStringLiteral("yMMMd"));
}

QList<MailUserEntity> mailThreadParticipants(const MailEntity &mail)
{
    QList<MailUserEntity> participants;
    if (mail.type == MailEntityType::microsoft) {
        for (const OutlookMessagePtr &message : mail.msThreads.value_or(QList<OutlookMessagePtr>())) {
            MailUserEntity user;
            if (message->from && message->from->emailAddress) {
                user.email = message->from->emailAddress->address.value_or(QString());
                user.name = message->from->emailAddress->name.value_or(QString());
            } else {
                user.name = QString();
            }
            participants << user;
        }
        return participants;
    }
    for (const GmailMessagePtr &message : mail.gmailThreads.value_or(QList<GmailMessagePtr>())) {
        if (const std::optional<QString> from = gmailFromHeader(*message)) {
            if (const std::optional<MailUserEntity> user = parseMailboxText(*from))
                participants << *user;
        }
    }
    return participants;
}

QString mailRowSenderText(const MailEntity &mail, const QString &labelId)
{
    if (labelId == QLatin1String("DRAFT")) {
        const QString to = joinedCaptions(mail.toRecipients());
        return to.isEmpty() ? QStringLiteral("(No Recipients)") : to;
    }
    if (labelId == QLatin1String("SENT"))
        return QStringLiteral("To: ") + joinedCaptions(mail.toRecipients());
    const QList<MailUserEntity> participants = mailThreadParticipants(mail);
    if (participants.isEmpty()) {
        const std::optional<MailUserEntity> sender = mail.sender();
        if (!sender)
            return {};
        return caption(*sender);
    }
    QStringList captions;
    for (const MailUserEntity &user : participants) {
        const QString text = user.email.compare(mail.hostEmail, Qt::CaseInsensitive) == 0 ? QStringLiteral("me") : caption(user);
        if (!captions.contains(text))
            captions << text;
    }
    return captions.join(QStringLiteral(", "));
}

MailRowTextCache::MailRowTextCache(QList<MailEntity> rows, QString labelId, QHash<QString, QString> accountColors,
                                   QDateTime now)
    : m_rows(std::move(rows)),
      m_labelId(std::move(labelId)),
      m_accountColors(std::move(accountColors)),
      m_now(std::move(now)),
      m_texts(size_t(m_rows.size()))
{
}

const MailRowTexts &MailRowTextCache::texts(qsizetype index)
{
    std::optional<MailRowTexts> &slot = m_texts.at(size_t(index));
    if (!slot) {
        slot = mailRowTexts(m_rows.at(index), m_labelId, m_accountColors, m_now);
        ++m_made;
    }
    return *slot;
}

MailRowTexts mailRowTexts(const MailEntity &mail, const QString &labelId, const QHash<QString, QString> &accountColors,
                          const QDateTime &now)
{
    MailRowTexts row;
    row.sender = mailRowSenderText(mail, labelId);
    row.subject = mail.subject().value_or(QString());
    if (row.subject.isEmpty())
        row.subject = QStringLiteral("(No Subject)");
    row.preview = mailPreviewText(mail).simplified();
    if (row.preview.isEmpty())
        row.preview = QStringLiteral("(No Content)");
    row.date = mailRowDateLabel(mail, now);
    row.threadSize = mail.threadMessages() ? mail.threadMessages()->size() : 1;
    row.unread = mail.isUnread();
    row.pinned = mail.isPinned();
    row.strong = row.unread || labelId == QLatin1String("DRAFT");
    if (accountColors.contains(mail.hostEmail))
        row.accountColor = hexToColor(accountColors.value(mail.hostEmail));
    return row;
}

namespace {

ui::TextStyle senderStyle() { return ui::boldTextStyle(ui::titleSmallTextStyle()); }

// A line of the style's text: its line height, or the font's own spacing when larger.
double lineOf(const ui::TextStyle &style)
{
    return std::max(style.linePx(), QFontMetricsF(style.font()).lineSpacing());
}

} // namespace

QString mailRowAccessibleText(const MailRowTexts &row)
{
    return QStringList{row.sender, row.date, row.subject, row.preview}.join(QStringLiteral(", "));
}

double mailRowExtent()
{
    // Three lines of text (the preview two), their gaps and the row's padding, in logical
    // pixels: line heights come back in device-independent pixels at the current zoom.
    const double lines = lineOf(senderStyle()) + lineOf(ui::bodyLargeTextStyle()) * 3;
    return lines / ui::px(1) + 4 + 20;
}

void paintMailRow(QPainter &painter, const QRectF &content, const MailRowTexts &row, bool highlighted, bool last)
{
    painter.save();
    const bool dark = ui::isDarkMode();
    const QRectF area = content.adjusted(ui::px(10), ui::px(10), -ui::px(10), -ui::px(10));
    const ui::TextStyle sender = senderStyle();
    const ui::TextStyle body = ui::bodyLargeTextStyle();
    const ui::TextStyle small = ui::bodySmallTextStyle();
    const QColor strong = ui::themeOnSurfaceColor();
    const QColor weak = ui::secondaryTextColor();
    const QColor minor = dark && highlighted ? ui::themeOnSurfaceVariantColor() : weak;

    // First line: unread dot, account bar, pin, sender, thread size, date.
    const double firstLine = lineOf(sender);
    double x = area.left();
    const double middle = area.top() + firstLine / 2;
    if (row.unread) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::currentPrimaryColor());
        painter.drawEllipse(QRectF(x, middle - ui::px(3), ui::px(6), ui::px(6)));
    }
    x += ui::px(6) + ui::px(4);
    if (row.accountColor.isValid() && row.accountColor.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(row.accountColor);
        painter.drawRect(QRectF(x, middle - ui::px(6), ui::px(3), ui::px(12)));
    }
    x += ui::px(3) + ui::px(6);
    if (row.pinned) {
        ui::paintIcon(painter, QRectF(x, middle - ui::px(8), ui::px(16), ui::px(16)), kPinGlyph, 14, ui::currentPrimaryColor());
        x += ui::px(18);
    }
    painter.setFont(small.font());
    const QFontMetricsF smallMetrics(small.font());
    const double dateWidth = smallMetrics.horizontalAdvance(row.date);
    double right = area.right() - dateWidth;
    painter.setPen(minor);
    painter.drawText(QRectF(right, area.top(), dateWidth + 1, firstLine), Qt::AlignVCenter | Qt::AlignRight, row.date);
    if (row.threadSize >= 2) {
        const QString count = QString::number(row.threadSize);
        const double badgeWidth = smallMetrics.horizontalAdvance(count) + ui::px(10);
        const QRectF badge(right - ui::px(6) - badgeWidth, middle - smallMetrics.height() / 2 - ui::px(1), badgeWidth,
                           smallMetrics.height() + ui::px(2));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::themeInversePrimaryColor());
        painter.drawRoundedRect(badge, ui::px(4), ui::px(4));
        painter.setPen(minor);
        painter.drawText(badge, Qt::AlignCenter, count);
        right = badge.left();
    }
    const QColor senderColor = dark && highlighted ? ui::onTertiaryColor() : (row.strong ? strong : weak);
    painter.setFont(sender.font());
    painter.setPen(senderColor);
    const QFontMetricsF senderMetrics(sender.font());
    const double senderWidth = std::max(0.0, right - ui::px(6) - x);
    painter.drawText(QRectF(x, area.top(), senderWidth, firstLine), Qt::AlignVCenter | Qt::AlignLeft,
                     senderMetrics.elidedText(row.sender, Qt::ElideRight, senderWidth));

    // Second line: the subject, one line with an ellipsis.
    double y = area.top() + firstLine + ui::px(2);
    const double line = lineOf(body);
    painter.setFont(body.font());
    const QFontMetricsF bodyMetrics(body.font());
    painter.setPen(row.strong || (dark && highlighted) ? strong : weak);
    painter.drawText(QRectF(area.left(), y, area.width(), line), Qt::AlignVCenter | Qt::AlignLeft,
                     bodyMetrics.elidedText(row.subject, Qt::ElideRight, area.width()));

    // Third line: the preview, at most two lines, cut without an ellipsis.
    y += line + ui::px(2);
    painter.setPen(minor);
    painter.setClipRect(QRectF(area.left(), y, area.width(), line * 2));
    painter.drawText(QRectF(area.left(), y, area.width(), line * 2), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap,
                     row.preview);
    painter.setClipping(false);

    if (!last) {
        painter.setPen(QPen(ui::themeOutlineColor(), ui::px(1)));
        painter.drawLine(QPointF(content.left(), content.bottom() - ui::px(0.5)),
                         QPointF(content.right(), content.bottom() - ui::px(0.5)));
    }
    painter.restore();
}

} // namespace quorin::mail_ui
