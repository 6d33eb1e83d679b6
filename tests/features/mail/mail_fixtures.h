#pragma once

#include "app/features/mail/data/mail_entity.h"

#include <QList>
#include <QString>
#include <utility>

namespace mail_test {

using Headers = QList<std::pair<QString, QString>>;

// A Gmail message with the given id, thread, labels and payload headers.
quorin::GmailMessage gmailMessage(const QString &id, const Headers &headers, const QStringList &labels = {},
                                  const QString &threadId = QStringLiteral("t1"));
// base64url of the text, as Gmail sends part data.
QString gmailData(const QByteArray &text);
// A Gmail list entry: the head and the thread.
quorin::MailEntity gmailEntry(const quorin::GmailMessage &head, const QList<quorin::GmailMessage> &thread = {},
                              const QString &hostEmail = QStringLiteral("me@example.com"));

// Signs a real user in for the scope, so that mail dates are shown unshifted.
class SignedIn {
public:
    explicit SignedIn(bool signedIn = true);
    ~SignedIn();

private:
    bool m_before;
};

} // namespace mail_test
