#pragma once

#include <QByteArray>
#include <QString>

namespace quorin::update {

// Checks an update file against the feed's sparkle:dsaSignature: the base64 signature,
// by the publisher's key, of the file's SHA-1 digest (made with
// `openssl dgst -sha1 -binary <file | openssl dgst -sha1 -sign <private key>`).
// `publicKeyPem` is the public half in PEM form. False for a bad or missing signature,
// an unreadable file or an unusable key.
bool verifyUpdateSignature(const QString &filePath, const QByteArray &signatureBase64, const QByteArray &publicKeyPem);

// Where the program carries the publisher's public key, as a resource of its own.
inline constexpr char kPublisherKeyResource[] = ":/quorin/update/dsa_pub.pem";

// The publisher's public key from the program's resource; empty when it has none.
QByteArray publisherKeyPem();

// Whether `pem` holds a public key that signatures can be checked with.
bool isUsablePublicKey(const QByteArray &pem);

} // namespace quorin::update
