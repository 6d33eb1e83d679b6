#pragma once

// Plug-ins this platform has no service for. Each is registered so the app finds it,
// and answers every call with its failure.

#include "engine/plugins/auto_updater.h"
#include "engine/plugins/embedded_web_view.h"
#include "engine/plugins/firebase_core.h"
#include "engine/plugins/share.h"
#include "engine/plugins/web_view_windows.h"

namespace quorin::host {

class AutoUpdaterPlugin final : public engine::AutoUpdater {
public:
    QString unavailableReason() const override;
    void setFeedUrl(const QUrl &) override {}
    void setScheduledCheckInterval(int) override {}
    bool checkForUpdates() override { return false; }
};

class WebViewWindowsPlugin final : public engine::WebViewWindows {
public:
    QString unavailableReason() const override;
    bool openWindow(const QUrl &, const QString &) override { return false; }
};

class FirebaseCorePlugin final : public engine::FirebaseCore {
public:
    QString unavailableReason() const override;
    bool initializeApp(const QString &, const QVariantMap &) override { return false; }
};

class EmbeddedWebViewPlugin final : public engine::EmbeddedWebView {
public:
    QString unavailableReason() const override;
    std::optional<QString> runtimeVersion() const override { return std::nullopt; }
    QWidget *createView(QWidget *) override { return nullptr; }
};

class SharePlugin final : public engine::Share {
public:
    QString unavailableReason() const override;
    bool shareText(const QString &, const QString &) override { return false; }
    bool shareFiles(const QStringList &, const QString &) override { return false; }
};

} // namespace quorin::host
