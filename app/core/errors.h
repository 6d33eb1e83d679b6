#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quorin {

// Base of the errors our data sources and helpers throw. The printable form is
// "<TypeName>: <message>".
class Error : public std::exception {
public:
    explicit Error(QString message);

    const QString &message() const noexcept { return m_message; }
    virtual QString typeName() const { return QStringLiteral("Error"); }
    QString toString() const;
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

#define QUORIN_DECLARE_ERROR(Name)                                                                 \
    class Name : public Error {                                                                    \
    public:                                                                                        \
        using Error::Error;                                                                        \
        QString typeName() const override { return QStringLiteral(#Name); }                       \
    };

// Text that does not have the expected form (bad JSON, bad base64, bad hex digits).
QUORIN_DECLARE_ERROR(FormatError)
// A value of the wrong type, or a required value that is missing.
QUORIN_DECLARE_ERROR(TypeError)
// An asset of the bundle that cannot be read.
QUORIN_DECLARE_ERROR(AssetError)
// An operation used in a state that does not allow it (a disposed container, say).
QUORIN_DECLARE_ERROR(StateError)
// A cipher operation that failed.
QUORIN_DECLARE_ERROR(CipherError)

#undef QUORIN_DECLARE_ERROR

// The printable form of any caught exception: our errors print themselves, a standard
// exception its what() text, anything else a fixed text.
QString describeException(const std::exception_ptr &error);

} // namespace quorin
