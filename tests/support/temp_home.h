#pragma once

#include <QString>
#include <QTemporaryDir>

namespace quorin::test {

// A private home for one test: HOME and the XDG folders point into a temporary folder
// for as long as the object lives, and are restored afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    struct Saved;
    Saved *m_saved;
};

} // namespace quorin::test
