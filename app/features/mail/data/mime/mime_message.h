#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace quorin {

struct MimeAddress {
    QString name; // may be empty
    QString email;

    bool operator==(const MimeAddress &) const = default;
};

// A file that goes with a composed mail: an attachment, or an image the HTML body shows
// through "cid:" + contentId.
struct MimeFile {
    QString fileName;
    QString mediaType; // "image/png"; "application/octet-stream" when empty
    QByteArray bytes;
    std::optional<QString> contentId; // without angle brackets
    bool isInline = false;

    bool operator==(const MimeFile &) const = default;
};

// What the compose window hands over to be built into a message.
struct ComposedMail {
    MimeAddress from;
    QList<MimeAddress> to;
    QList<MimeAddress> cc;
    QList<MimeAddress> bcc;
    QString subject;
    QString html;
    QString plainText; // no text/plain alternative when empty
    QList<MimeFile> files;
    // The Message-ID of the mail answered, and the chain it belongs to (without angle
    // brackets). Ids that cannot be written as a message id are left out.
    std::optional<QString> inReplyTo;
    QStringList references;
    QDateTime date;    // the current time when not valid
    QString messageId; // without angle brackets; a new one when empty
};

struct MailReplyTarget;

// The headers that file a reply in the answered mail's thread: In-Reply-To its
// Message-ID, References its chain. A target without a Message-ID changes nothing.
void setReplyHeaders(ComposedMail &mail, const MailReplyTarget &answered);

// One part of a message as it reads back.
struct MimePartInfo {
    // "1", "1.2": the part's number in the message's tree, as IMAP fetches parts ("" for
    // the message itself).
    QString fetchId;
    QList<std::pair<QString, QString>> headers; // in order, values decoded
    QString mediaType;                          // lower case; "text/plain" without a content type
    QString fileName;                           // from the disposition, else the type's "name"
    QString disposition;                        // "attachment", "inline" or empty
    std::optional<QString> contentId;           // without angle brackets
    std::optional<qint64> dispositionSize;      // the disposition's "size"
    // A text part's text in UTF-8 (transfer encoding and charset undone), else the
    // decoded content; empty for a multipart.
    QByteArray body;
    QList<MimePartInfo> children;
    bool isMultipart = false;
};

// A MIME message (RFC 5322 with MIME parts) built from a composed mail or read from its
// text. Cheap to copy; copies share the message.
class MimeMessage {
public:
    // Throws FormatError when an address or a Content-ID cannot be written into a header
    // as it stands (a line break, a blank, angle brackets, no "@" in an address).
    static MimeMessage compose(const ComposedMail &mail);
    // None when the text is no message.
    static std::optional<MimeMessage> parse(const QByteArray &text);

    ~MimeMessage();
    MimeMessage(const MimeMessage &);
    MimeMessage &operator=(const MimeMessage &);

    // The whole message with CR LF line ends, as SMTP and the providers take it.
    QByteArray toBytes() const;

    // The decoded subject with every line break turned into a blank.
    QString subject() const;
    QString messageId() const; // without angle brackets; empty when none
    QDateTime date() const;    // invalid when none
    std::optional<MimeAddress> from() const;
    QList<MimeAddress> to() const;
    QList<MimeAddress> cc() const;
    QList<MimeAddress> bcc() const;
    std::optional<QString> inReplyTo() const;
    QStringList references() const;

    // The text of the first text/html part; empty when there is none.
    QString html() const;
    // The message itself as the root part, its children below it.
    MimePartInfo root() const;

private:
    struct Private;
    explicit MimeMessage(std::shared_ptr<Private> d);
    std::shared_ptr<Private> d;
};

} // namespace quorin
