#pragma once

#include "app/features/mail/data/mail_entity.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class QPainter;
class QRectF;

namespace quorin::mail_ui {

// What one row of the mail list shows, worked out from its mail.
struct MailRowTexts {
    QString sender;
    QString subject; // "(No Subject)" when the mail has none
    QString preview; // "(No Content)" likewise
    QString date;
    qsizetype threadSize = 1;
    bool unread = false;
    bool pinned = false;
    bool strong = false; // sender and subject in the strong colour
    QColor accountColor; // invalid: no bar
};

// Today: the time; the day before: "Yesterday"; this year: "Sep 9"; else "Sep 9, 2024".
QString mailRowDateLabel(const MailEntity &mail, const QDateTime &now = QDateTime::currentDateTime());
// The sender of every message of the thread, in thread order.
QList<MailUserEntity> mailThreadParticipants(const MailEntity &mail);
// Drafts: their recipients; sent mail: "To: " and its recipients; otherwise the thread's
// participants ("me" for the account itself), each once.
QString mailRowSenderText(const MailEntity &mail, const QString &labelId);
MailRowTexts mailRowTexts(const MailEntity &mail, const QString &labelId, const QHash<QString, QString> &accountColors,
                          const QDateTime &now = QDateTime::currentDateTime());

// The rows of one shown list and their texts, each worked out when its row is first asked
// for (painted) and kept for the list's life: a long list costs only the rows seen.
class MailRowTextCache {
public:
    MailRowTextCache(QList<MailEntity> rows, QString labelId, QHash<QString, QString> accountColors,
                     QDateTime now = QDateTime::currentDateTime());
    const QList<MailEntity> &rows() const { return m_rows; }
    const MailRowTexts &texts(qsizetype index);
    // How many rows have had their texts worked out.
    qsizetype madeCount() const { return m_made; }

private:
    QList<MailEntity> m_rows;
    QString m_labelId;
    QHash<QString, QString> m_accountColors;
    QDateTime m_now;
    std::vector<std::optional<MailRowTexts>> m_texts;
    qsizetype m_made = 0;
};

// The row as a screen reader reads it: sender, date, subject and preview, none shortened.
QString mailRowAccessibleText(const MailRowTexts &row);

// The row's logical height at the current text scale.
double mailRowExtent();
// Paints the row into `content` (the list view paints the button shape around it).
void paintMailRow(QPainter &painter, const QRectF &content, const MailRowTexts &row, bool highlighted, bool last);

} // namespace quorin::mail_ui
