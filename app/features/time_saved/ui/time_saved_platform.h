#pragma once

// The host services the share card uses: the clipboard, the browser and the save
// dialog. The time-saved module hands them over at start; without one the share that
// needs it reports an error.

#include <QString>

namespace quorin::engine {
class Clipboard;
class FileSelector;
class UrlLauncher;
} // namespace quorin::engine

namespace quorin {

struct TimeSavedPlatform {
    engine::Clipboard *clipboard = nullptr;
    engine::UrlLauncher *urlLauncher = nullptr;
    engine::FileSelector *fileSelector = nullptr;
    // The product's site in the post text, and the composers' hosts.
    QString websiteUrl = QStringLiteral("https://quorin.app");
    QString xHost = QStringLiteral("https://x.com");
    QString linkedinHost = QStringLiteral("https://www.linkedin.com");
    QString facebookHost = QStringLiteral("https://www.facebook.com");
    QString redditHost = QStringLiteral("https://www.reddit.com");
    QString threadHost = QStringLiteral("https://www.threads.net");
};

TimeSavedPlatform &timeSavedPlatform();

} // namespace quorin
