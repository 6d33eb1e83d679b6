#pragma once

#include "engine/plugin_registrar.h"
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace quorin::engine {

inline constexpr char kClipboardPluginName[] = "clipboard";

// The system clipboard.
class Clipboard : public Plugin {
public:
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
    // The clipboard's content in the form `mimeType`; empty when it has none.
    virtual QByteArray data(const QString &mimeType) const = 0;
    virtual QStringList formats() const = 0;
    // Replaces the clipboard's content with the given forms (MIME type to bytes).
    virtual void setData(const QMap<QString, QByteArray> &forms) = 0;
};

} // namespace quorin::engine
