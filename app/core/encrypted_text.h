#pragma once

#include <QString>

namespace quorin {

// Texts stored encrypted on the backend use the salted format of OpenSSL's enc command:
// base64 of "Salted__" | 8-byte salt | AES-256-CBC ciphertext, key and IV derived from
// the passphrase and salt with one MD5 round of EVP_BytesToKey.

// Throws CipherError if the cipher fails.
QString encryptText(const QString &plainText, const QString &passphrase);
// Throws FormatError for text that is not base64 or too short, CipherError for a
// ciphertext that is not whole blocks or whose padding is wrong.
QString decryptText(const QString &encryptedText, const QString &passphrase);

// The process-wide passphrase that record conversions use, copied from the configuration
// at start. Never logged.
QString encryptionPassphrase();
void setEncryptionPassphrase(const QString &passphrase);

} // namespace quorin
