#include "app/core/update/update_signature.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace quorin::update {

namespace {

struct BioFree {
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

std::unique_ptr<EVP_PKEY, KeyFree> readPublicKey(const QByteArray &pem)
{
    if (pem.isEmpty())
        return nullptr;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    return std::unique_ptr<EVP_PKEY, KeyFree>(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}

} // namespace

QByteArray publisherKeyPem()
{
    QFile resource(QString::fromLatin1(kPublisherKeyResource));
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    return resource.readAll();
}

bool isUsablePublicKey(const QByteArray &pem)
{
    return readPublicKey(pem) != nullptr;
}

bool verifyUpdateSignature(const QString &filePath, const QByteArray &signatureBase64, const QByteArray &publicKeyPem)
{
    const QByteArray compact = signatureBase64.simplified().replace(' ', QByteArray());
    const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || publicKeyPem.isEmpty())
        return false;

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    if (!sha1.addData(&file))
        return false;
    const QByteArray digest = sha1.result();

    const std::unique_ptr<EVP_PKEY, KeyFree> key = readPublicKey(publicKeyPem);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1)
        return false;
    const auto *signature = reinterpret_cast<const unsigned char *>(decoded.decoded.constData());
    const auto *message = reinterpret_cast<const unsigned char *>(digest.constData());
    return EVP_DigestVerify(context.get(), signature, size_t(decoded.decoded.size()), message, size_t(digest.size())) == 1;
}

} // namespace quorin::update
