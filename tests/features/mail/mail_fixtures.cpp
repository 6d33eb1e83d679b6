#include "mail_fixtures.h"

#include "app/core/flags/app_flags.h"

namespace mail_test {

using namespace quorin;

GmailMessage gmailMessage(const QString &id, const Headers &headers, const QStringList &labels, const QString &threadId)
{
    GmailMessage message;
    message.id = id;
    message.threadId = threadId;
    message.labelIds = labels;
    GmailMessagePart payload;
    QList<GmailMessagePartHeader> list;
    for (const auto &[name, value] : headers)
        list.append({name, value});
    payload.headers = list;
    message.payload = payload;
    return message;
}

QString gmailData(const QByteArray &text)
{
    return QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

MailEntity gmailEntry(const GmailMessage &head, const QList<GmailMessage> &thread, const QString &hostEmail)
{
    QList<GmailMessagePtr> messages;
    for (const GmailMessage &message : thread)
        messages.append(std::make_shared<const GmailMessage>(message));
    return MailEntity::google(hostEmail, std::make_shared<const GmailMessage>(head), messages);
}

SignedIn::SignedIn(bool signedIn) : m_before(signedInNotifier().value())
{
    signedInNotifier().setValue(signedIn);
}

SignedIn::~SignedIn()
{
    signedInNotifier().setValue(m_before);
}

} // namespace mail_test
