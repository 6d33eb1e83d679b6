#include "tests/support/temp_home.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <array>
#include <optional>
#include <utility>

namespace quorin::test {

namespace {
constexpr std::array<const char *, 6> kVariables{
    "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
};
}

struct TempHome::Saved {
    std::array<std::optional<QByteArray>, kVariables.size()> values;
};

TempHome::TempHome() : m_saved(new Saved)
{
    for (size_t i = 0; i < kVariables.size(); ++i) {
        if (qEnvironmentVariableIsSet(kVariables[i]))
            m_saved->values[i] = qgetenv(kVariables[i]);
    }
    const QDir root(m_dir.path());
    const std::array<std::pair<const char *, const char *>, 6> layout{{
        {"HOME", ""},
        {"XDG_CONFIG_HOME", ".config"},
        {"XDG_DATA_HOME", ".local/share"},
        {"XDG_CACHE_HOME", ".cache"},
        {"XDG_STATE_HOME", ".local/state"},
        {"XDG_RUNTIME_DIR", "run"},
    }};
    for (const auto &[name, relative] : layout) {
        const QString path = root.filePath(QString::fromLatin1(relative));
        root.mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, QDir::cleanPath(path).toLocal8Bit());
    }
}

TempHome::~TempHome()
{
    for (size_t i = 0; i < kVariables.size(); ++i) {
        if (m_saved->values[i])
            qputenv(kVariables[i], *m_saved->values[i]);
        else
            qunsetenv(kVariables[i]);
    }
    delete m_saved;
}

} // namespace quorin::test
