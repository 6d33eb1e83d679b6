#pragma once

// Authenticated encryption of values kept on this device (AES-256-GCM).
//
// A sealed text is "qsealed:1:" followed by base64 of
//   key id (4 bytes) | nonce (12 bytes) | ciphertext | tag (16 bytes).
// The key id is derived from the key, so a value sealed under another key is told
// apart from a damaged one. `context` (e.g. the storage key) is authenticated with the
// value: a sealed text moved to another place does not open there.

#include "app/core/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace quorin::secrets {

inline constexpr qsizetype kSealKeyBytes = 32;

// A new random key from the system's secure generator. Throws CipherError.
QByteArray randomSealKey();

// Throws CipherError when the key is not 32 bytes or the cipher fails.
QString sealText(QByteArrayView plain, const QByteArray &key, QByteArrayView context);

// Whether the text carries the sealed marker (it may still be damaged).
bool isSealedText(const QString &text);

// Why a sealed text did not open.
enum class OpenProblem { damaged, otherKey };

class SealOpenError : public CipherError {
public:
    SealOpenError(OpenProblem problem, QString message) : CipherError(std::move(message)), m_problem(problem) {}
    QString typeName() const override { return QStringLiteral("SealOpenError"); }
    OpenProblem problem() const { return m_problem; }

private:
    OpenProblem m_problem;
};

// The plain bytes. Throws SealOpenError: `otherKey` when the text was sealed under a
// different key, `damaged` when it is cut, not base64, or fails authentication; and
// CipherError when the key is not 32 bytes.
QByteArray openSealedText(const QString &sealed, const QByteArray &key, QByteArrayView context);

} // namespace quorin::secrets
