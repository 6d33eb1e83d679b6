#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace quorin {

// The application's assets, addressed by keys such as "assets/config/config.json"
// relative to the data folder beside the program. Texts are kept after the first read.
class AssetBundle {
public:
    static AssetBundle &instance();

    // The folder the keys are relative to; by default "<program folder>/data".
    QString root() const;
    void setRoot(const QString &root);

    // The absolute path of an asset (whether or not it exists).
    QString filePath(const QString &key) const;

    // Reads the asset as UTF-8 text off the UI thread. Throws AssetError naming the key
    // when it cannot be read.
    // The key is taken by value: the read suspends, and a caller's temporary is gone by then.
    QCoro::Task<QString> loadString(QString key);

    void clearCache();

private:
    AssetBundle() = default;
    struct State;
    State &state() const;
};

} // namespace quorin
