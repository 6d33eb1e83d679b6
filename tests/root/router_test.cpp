#include "app/root/app_router.h"
#include "tests/support/async_test.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::startup;
using namespace quorin::root;

TEST(AppRouter, TheRedirectFollowsTheSignedInFlag)
{
    struct Case {
        const char *location;
        bool signedIn;
        std::optional<QString> target;
    };
    const Case cases[] = {
        {"/", false, QStringLiteral("/auth")},
        {"/auth", false, std::nullopt},
        {"/auth", true, QStringLiteral("/")},
        {"/", true, std::nullopt},
        {"/#access_token=abc&refresh_token=def", true, QStringLiteral("/")},
        {"/#access_token=abc", false, QStringLiteral("/auth")},
        {"/auth#access_token=abc", false, QStringLiteral("/auth")},
        {"/auth?x=1", true, std::nullopt}, // only "/auth" exactly counts as the sign-in page
        {"/elsewhere", false, QStringLiteral("/auth")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(redirectForAuth(QString::fromUtf8(c.location), c.signedIn), c.target) << c.location << " " << c.signedIn;
}

namespace {
QString pageText(const AppRouter &router)
{
    auto *label = qobject_cast<QLabel *>(router.page());
    return label ? label->text() : QString();
}
} // namespace

TEST(AppRouter, PagesSwitchWithTheFlagAndUnknownLocationsShowTheErrorPage)
{
    ValueNotifier<bool> signedIn(false);
    AppRouter router(AppRouter::defaultRoutes(), &signedIn);
    QStringList visits;
    QObject::connect(&router, &AppRouter::locationChanged, &router,
                     [&](const QString &location, const QString &name) { visits << location + QLatin1Char(' ') + name; });

    EXPECT_EQ(router.location(), QStringLiteral("/auth"));
    EXPECT_EQ(router.routeName(), QStringLiteral("auth"));
    EXPECT_EQ(pageText(router), QStringLiteral("Route \"/auth\" (auth)"));

    signedIn.setValue(true);
    EXPECT_EQ(router.location(), QStringLiteral("/"));
    EXPECT_EQ(pageText(router), QStringLiteral("Route \"/\" (main)"));

    router.go(QStringLiteral("/#access_token=abc"));
    EXPECT_EQ(router.location(), QStringLiteral("/"));

    router.go(QStringLiteral("/nowhere"));
    EXPECT_EQ(router.routeName(), QString());
    EXPECT_EQ(pageText(router), QStringLiteral("Error"));

    signedIn.setValue(false);
    EXPECT_EQ(router.location(), QStringLiteral("/auth"));
    EXPECT_EQ(visits, QStringList({"/ main", "/nowhere ", "/auth auth"}));
}

TEST(AppRouter, AScreenReplacesItsPlaceholderInPlace)
{
    ValueNotifier<bool> signedIn(false);
    AppRouter router(AppRouter::defaultRoutes(), &signedIn);
    const QPointer<QWidget> placeholder = router.page();
    router.setPageBuilder(QStringLiteral("/auth"), [](QWidget *parent) { return new QLabel(QStringLiteral("sign-in screen"), parent); });
    EXPECT_EQ(pageText(router), QStringLiteral("sign-in screen"));
    test::spinUntil([&] { return placeholder.isNull(); }, std::chrono::milliseconds(200));
    EXPECT_TRUE(placeholder.isNull());
    router.setPageBuilder(QStringLiteral("/"), [](QWidget *parent) { return new QLabel(QStringLiteral("shell"), parent); });
    EXPECT_EQ(pageText(router), QStringLiteral("sign-in screen"));
    signedIn.setValue(true);
    EXPECT_EQ(pageText(router), QStringLiteral("shell"));
}
