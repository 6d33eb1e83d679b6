#pragma once

#include "engine/plugin_registrar.h"
#include <QString>
#include <QStringList>

namespace quorin::engine {

inline constexpr char kSharePluginName[] = "share";

// The system's share sheet.
class Share : public Plugin {
public:
    // False when nothing was offered for sharing.
    virtual bool shareText(const QString &text, const QString &subject) = 0;
    virtual bool shareFiles(const QStringList &paths, const QString &text) = 0;
};

} // namespace quorin::engine
