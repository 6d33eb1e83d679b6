#pragma once

#include "engine/plugin_registrar.h"
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace quorin::engine {

inline constexpr char kFileSelectorPluginName[] = "file_selector";

// The system's dialogs for choosing files to open and a place to save.
class FileSelector : public Plugin {
public:
    struct Options {
        QString title;
        QString initialDirectory;
        // Name filters as "Images (*.png *.jpg)"; none accepts every file.
        QStringList nameFilters;
        QString suggestedName; // save only
        bool multiple = false; // open only
    };
    // The chosen paths; empty when the user cancelled.
    using Handler = std::function<void(const QStringList &paths)>;

    // The dialogs are not modal to the caller: `handler` runs once, after the user
    // answered, unless `context` is gone by then.
    virtual void openFiles(const Options &options, QObject *context, Handler handler) = 0;
    virtual void saveFile(const Options &options, QObject *context, Handler handler) = 0;
    virtual void chooseDirectory(const Options &options, QObject *context, Handler handler) = 0;
};

} // namespace quorin::engine
