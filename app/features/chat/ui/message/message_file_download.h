#pragma once

#include "app/ui/network_image_view.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace quorin::chat_ui {

// Whether `url` names a file of the sample workspace among the program's assets.
bool isSampleWorkspaceFile(const QString &url);

// A file name that is safe to offer as a default: its last path part, without control
// characters; "file" when nothing is left.
QString safeFileBaseName(const QString &name);
// An extension for a saved or temporary file: letters and digits, 1 to 10 of them, or
// none.
std::optional<QString> safeFileExtension(const QString &extension);

// The name, address and type a download of an image takes when the file has none of its
// own: the address's last path part and the text after the name's or the address's last ".".
struct DownloadTarget {
    QString url;
    QString name;
    std::optional<QString> fileType;
};
DownloadTarget downloadTargetOf(const std::optional<QString> &fileUrl, const std::optional<QString> &fileName,
                                const std::optional<QString> &fileType, const QString &src);

// Fetches the bytes of a message file: a sample workspace file from the program's assets,
// others over http or https, carrying the workspace account's credentials only to Slack's
// own https hosts and never across a redirect to another host. `done` gets the bytes, or
// none when the address is empty, of another scheme, or the fetch failed. `context` ends
// the wait when it goes.
void fetchMessageFile(const QString &url, const std::optional<ui::ImageCredentials> &credentials, QObject *context,
                      std::function<void(std::optional<QByteArray>)> done);

// The dialog that asks where a file goes: the program's own (not the desktop's), so it
// behaves alike everywhere. Its object name is `kSaveDialogName`.
QFileDialog *makeSaveFileDialog(QWidget *parent, const QString &name, const std::optional<QString> &extension);
inline constexpr const char *kSaveDialogName = "chatSaveFileDialog";
// The dialog that picks files to attach; its object name is `kAttachDialogName`.
QFileDialog *makeAttachFilesDialog(QWidget *parent);
inline constexpr const char *kAttachDialogName = "chatAttachFilesDialog";

// Fetches the file and offers it in the save dialog; once saved, "Downloaded <name>"
// shows. `done` gets true when a file was written, false when the address was empty, the
// fetch failed, the user cancelled or the file could not be written (nothing is shown
// then).
void downloadMessageFile(QWidget *parent, const std::optional<QString> &fileType, const QString &fileName,
                         const std::optional<ui::ImageCredentials> &credentials, const QString &url,
                         std::function<void(bool)> done);

} // namespace quorin::chat_ui
