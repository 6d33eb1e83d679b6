#pragma once

// Signing in as a person does in the started program's sign-in dialog. Only for test
// binaries that link the sign-in screens.

#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/ui/root_host.h"
#include "tests/support/async_test.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

namespace quorin::test {

// The sign-in dialog that is open on screen in `window`, or null.
inline SignInDialog *openSignInDialog(const ui::RootHost &window)
{
    for (SignInDialog *dialog : window.findChildren<SignInDialog *>()) {
        QWidget *up = dialog;
        while (up && !qobject_cast<ui::Route *>(up))
            up = up->parentWidget();
        auto *route = qobject_cast<ui::Route *>(up);
        if (dialog->isVisible() && (!route || !route->isClosed()))
            return dialog;
    }
    return nullptr;
}

// A click in the middle of `widget`, once it shows.
inline void clickShown(QWidget *widget)
{
    ASSERT_TRUE(widget) << "no such control";
    ASSERT_TRUE(spinUntil([&] { return widget->isVisible(); }, std::chrono::seconds(2))) << qPrintable(widget->objectName());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// In the open dialog: email, then the address and the password, then "Log in". What the
// sign-in leads to is the caller's to wait for.
inline void signInWithEmail(ui::RootHost &window, const QString &email, const QString &password)
{
    SignInDialog *dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = openSignInDialog(window)) != nullptr; }, std::chrono::seconds(20)));
    clickShown(dialog->findChild<QWidget *>(QStringLiteral("emailChoice")));
    for (const auto &[key, value] : {std::pair{QStringLiteral("email"), email}, std::pair{QStringLiteral("password"), password}}) {
        auto *field = dialog->findChild<QLineEdit *>(key);
        clickShown(field);
        QTest::keyClicks(field, value);
    }
    clickShown(dialog->findChild<QWidget *>(QStringLiteral("emailColoredButton")));
}

} // namespace quorin::test
