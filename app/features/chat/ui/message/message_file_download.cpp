#include "app/features/chat/ui/message/message_file_download.h"

#include "app/core/asset_bundle.h"
#include "app/features/chat/ui/message/chat_image_store.h"
#include "app/ui/snack.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace quorin::chat_ui {

namespace {

constexpr int kFileTransferTimeoutMs = 60000;
constexpr qint64 kMaxFileBytes = 1024LL * 1024 * 1024;

QString lastPart(const QString &text, QChar separator)
{
    const qsizetype at = text.lastIndexOf(separator);
    return at < 0 ? QString() : text.mid(at + 1);
}

} // namespace

bool isSampleWorkspaceFile(const QString &url)
{
    return url.startsWith(QLatin1String("assets/mock/chat/")) && !url.contains(QLatin1String(".."));
}

QString safeFileBaseName(const QString &name)
{
    QString base = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    base.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    base = base.trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("file");
    return base;
}

std::optional<QString> safeFileExtension(const QString &extension)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    if (!allowed.match(extension).hasMatch())
        return std::nullopt;
    return extension.toLower();
}

DownloadTarget downloadTargetOf(const std::optional<QString> &fileUrl, const std::optional<QString> &fileName,
                                const std::optional<QString> &fileType, const QString &src)
{
    DownloadTarget target;
    target.url = fileUrl.value_or(src);
    target.name = fileName ? *fileName : lastPart(src, QLatin1Char('/'));
    if (fileType && !fileType->isEmpty())
        target.fileType = *fileType;
    else if (const QString fromName = lastPart(target.name, QLatin1Char('.')); !fromName.isEmpty())
        target.fileType = fromName;
    else if (const QString fromSrc = lastPart(src, QLatin1Char('.')); !fromSrc.isEmpty())
        target.fileType = fromSrc;
    return target;
}

void fetchMessageFile(const QString &url, const std::optional<ui::ImageCredentials> &credentials, QObject *context,
                      std::function<void(std::optional<QByteArray>)> done)
{
    if (url.isEmpty())
        return done(std::nullopt);
    if (isSampleWorkspaceFile(url)) {
        QFile file(AssetBundle::instance().filePath(url));
        if (!file.open(QIODevice::ReadOnly))
            return done(std::nullopt);
        return done(file.readAll());
    }
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return done(std::nullopt);
    QNetworkReply *reply =
        ui::NetworkImageLoader::instance().network()->get(chatFileRequest(address, credentials, kFileTransferTimeoutMs));
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxFileBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done = std::move(done)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status >= 300)))
            return done(std::nullopt);
        done(reply->readAll());
    });
    // A view that goes first drops the answer; the transfer ends with it.
    QObject::connect(context, &QObject::destroyed, reply, [reply] { reply->abort(); });
}

QFileDialog *makeSaveFileDialog(QWidget *parent, const QString &name, const std::optional<QString> &extension)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Save file"));
    dialog->setObjectName(QString::fromLatin1(kSaveDialogName));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The downloads folder, or the home folder where there is none.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    dialog->setDirectory(!folder.isEmpty() && QDir(folder).exists() ? folder
                                                                    : QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    if (extension) {
        dialog->setNameFilters({QStringLiteral("*.") + *extension, QStringLiteral("All files (*)")});
        dialog->setDefaultSuffix(*extension);
    }
    dialog->selectFile(safeFileBaseName(name));
    return dialog;
}

QFileDialog *makeAttachFilesDialog(QWidget *parent)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Attach files"));
    dialog->setObjectName(QString::fromLatin1(kAttachDialogName));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    return dialog;
}

void downloadMessageFile(QWidget *parent, const std::optional<QString> &fileType, const QString &fileName,
                         const std::optional<ui::ImageCredentials> &credentials, const QString &url,
                         std::function<void(bool)> done)
{
    if (url.isEmpty() || !parent)
        return done(false);
    const QPointer<QWidget> owner(parent);
    const std::optional<QString> extension = fileType ? safeFileExtension(*fileType) : std::nullopt;
    fetchMessageFile(url, credentials, parent, [owner, extension, fileName, done](std::optional<QByteArray> bytes) {
        if (!bytes || !owner)
            return done(false);
        QFileDialog *dialog = makeSaveFileDialog(owner, fileName, extension);
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [bytes = *bytes, done, answered](const QString &path) {
            *answered = true;
            QSaveFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
                return done(false);
            ui::showSnack(ui::downloadSnack(path, std::nullopt));
            done(true);
        });
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done, answered](int) {
            if (!*answered)
                done(false);
            dialog->deleteLater();
        });
        dialog->open();
    });
}

} // namespace quorin::chat_ui
