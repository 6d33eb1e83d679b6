#pragma once

#include "app/features/auth/ui/email_confirmation_screen.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/ui/app_fonts.h"
#include "app/ui/dialogs.h"
#include "app/ui/key_router.h"
#include "app/ui/platform_color_scheme.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_globals.h"
#include "tests/features/auth/application/auth_controller_fixture.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace quorin::test {

// The auth fixture with a shown root window and the key routing installed.
class AuthUiFixture : public AuthFixture {
protected:
    void SetUp() override
    {
        AuthFixture::SetUp();
        static const int fonts = ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
        ASSERT_GT(fonts, 0);
        ui::KeyRouter::instance().install();
        ui::PlatformColorScheme::instance().setPreference(ui::PlatformColorScheme::Preference::none);
        ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
        root = std::make_unique<ui::RootHost>();
        root->resize(900, 700);
        ui::UiGlobals::setRootHost(root.get());
        root->show();
        root->pushPage(new QWidget, QStringLiteral("/auth"));
        opened.clear();
        setUrlLauncher([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        setUrlLauncher({});
        root.reset();
        flush();
        AuthFixture::TearDown();
    }

    static void flush()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    SignInDialog *openDialog(state::ProviderContainer &providers)
    {
        route = showSignInDialog(providers);
        flush();
        return route ? route->findChild<SignInDialog *>() : nullptr;
    }
    SignInDialog *openDialog() { return openDialog(makeContainer()); }

    template<typename W = QWidget>
    static W *child(QWidget *in, const char *key)
    {
        return in->findChild<W *>(QString::fromLatin1(key));
    }

    // A person's click in the middle of the widget.
    static void click(QWidget *widget)
    {
        ASSERT_TRUE(widget) << "no such control";
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString() << " is hidden";
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }

    static void type(QWidget *dialog, const char *key, const QString &text)
    {
        auto *field = child<QLineEdit>(dialog, key);
        ASSERT_TRUE(field);
        QTest::mouseClick(field, Qt::LeftButton);
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    // The browser: follows the authorise address and gives the address it redirects to.
    static QString browserRedirect(const QUrl &authorize)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(authorize);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = manager.get(request);
        spinUntil([reply] { return reply->isFinished(); });
        const QString location = QString::fromUtf8(reply->rawHeader("Location"));
        delete reply;
        return location;
    }

    int passwordGrants() const { return peer.grantCount(QStringLiteral("password")); }

    std::unique_ptr<ui::RootHost> root;
    QPointer<ui::ModalDialogRoute> route;
    QList<QUrl> opened;
};

} // namespace quorin::test
