// The update and web-runtime gates: the decision, the card, and a minimum build raised in
// the backend while the program runs.

#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/core/desktop_paths.h"
#include "app/core/state/provider.h"
#include "app/features/auth/application/auth_backend_client.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/shell/update_gate.h"
#include "app/ui/quorin_button.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"
#include "tests/ui/ui_fixture.h"

#include <QJsonDocument>

#include <functional>

namespace quorin::shell {
namespace {

using test::runAsync;

QJsonArray updateRow(const QJsonObject &value)
{
    return {QJsonObject{{QStringLiteral("id"), QStringLiteral("update")}, {QStringLiteral("json_value"), value}}};
}

TEST(GateDecision, TheMissingRuntimeWinsAndOnlyALowerBuildAsksForAnUpdate)
{
    UpdateEntity demands;
    demands.windowsMinimumBuild = 926;
    struct Case {
        const char *name;
        std::optional<qint64> running;
        UpdateEntity update;
        bool runtimeMissing;
        GateCase gate;
    };
    const QList<Case> cases = {
        {"equal build", 926, demands, false, GateCase::none},
        {"one lower", 925, demands, false, GateCase::updateRequired},
        {"higher", 1200, demands, false, GateCase::none},
        {"no minimum", 925, UpdateEntity{}, false, GateCase::none},
        {"running build unknown", std::nullopt, demands, false, GateCase::none},
        {"runtime missing", 926, demands, true, GateCase::runtimeMissing},
        {"runtime missing and too old", 925, demands, true, GateCase::runtimeMissing},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gateCaseFor(c.running, c.update, c.runtimeMissing), c.gate) << c.name;
}

TEST(GateDecision, ReadsTheUpdateRowOfTheConfiguration)
{
    struct Case {
        const char *name;
        QJsonArray rows;
        std::optional<qint64> minimum;
    };
    const QList<Case> cases = {
        {"no rows", {}, std::nullopt},
        {"another row only",
         {QJsonObject{{QStringLiteral("id"), QStringLiteral("feature_flags")},
                      {QStringLiteral("json_value"), QJsonObject{{QStringLiteral("windows_minimum_build"), 5000}}}}},
         std::nullopt},
        {"no value", {QJsonObject{{QStringLiteral("id"), QStringLiteral("update")}}}, std::nullopt},
        {"no windows minimum", updateRow({{QStringLiteral("macos_minimum_build"), 700}}), std::nullopt},
        {"malformed minimum", updateRow({{QStringLiteral("windows_minimum_build"), QStringLiteral("soon")}}),
         std::nullopt},
        {"a minimum", updateRow({{QStringLiteral("windows_minimum_build"), 931}}), 931},
    };
    for (const Case &c : cases)
        EXPECT_EQ(updateEntityFromRows(c.rows).windowsMinimumBuild, c.minimum) << c.name;
    EXPECT_EQ(runningBuildNumber(QStringLiteral("926")), 926);
    EXPECT_EQ(runningBuildNumber(QString()), std::nullopt);
}

class UpdateGateTest : public ui::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        UpdateGate::setRuntimeProbe([] { return true; });
        setUrlLauncher([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override
    {
        UpdateGate::setRuntimeProbe(nullptr);
        setUrlLauncher(nullptr);
        UiTest::TearDown();
    }
    QList<QUrl> opened;
};

TEST_F(UpdateGateTest, TheRuntimeGateWaitsForTheProbeThenBlocksAndSaysWhatToDo)
{
    UpdateGate::setRuntimeProbe([] { return false; });
    state::ProviderContainer providers;
    auto *gate = new UpdateGate(providers, page);
    // The probe has not answered yet: the runtime counts as present.
    EXPECT_FALSE(gate->isVisible());
    flush();
    ASSERT_TRUE(gate->isVisible());
    EXPECT_EQ(gate->gateCase(), GateCase::runtimeMissing);
    EXPECT_EQ(gate->titleText(), QStringLiteral("Need Qt WebEngine"));
    EXPECT_EQ(gate->geometry(), page->rect());
    // The card: at most 320 px wide, centred.
    EXPECT_EQ(gate->cardRect().width(), 320);
    EXPECT_NEAR(gate->cardRect().center().x(), page->rect().center().x(), 1);
    page->resize(300, 500);
    flush();
    EXPECT_EQ(gate->cardRect().width(), 300 - 72);

    // There is nothing to download here: no button, and nothing opens.
    EXPECT_FALSE(gate->button()->isVisible());
    gate->button()->onTap();
    EXPECT_TRUE(opened.isEmpty());
}

// Each reason web views cannot start is told as it is, with what to do about it; none
// sends the person to a download page of another platform.
TEST(UpdateGateTexts, EachRuntimeProblemSaysWhatToDo)
{
    const struct {
        RuntimeProblem problem;
        const char *title;
        const char *advice;
    } cases[] = {
        {RuntimeProblem::notInstalled, "Need Qt WebEngine", "Install Qt WebEngine"},
        {RuntimeProblem::noOpenGL, "Web views need OpenGL", "desktop session with graphics support"},
        {RuntimeProblem::sandboxAsRoot, "Web views cannot run as root", "QTWEBENGINE_DISABLE_SANDBOX=1"},
    };
    for (const auto &c : cases) {
        const GateTexts texts = gateTexts(GateCase::runtimeMissing, c.problem);
        EXPECT_EQ(texts.title, QLatin1String(c.title));
        EXPECT_TRUE(texts.message.contains(QLatin1String(c.advice))) << qPrintable(texts.message);
        EXPECT_FALSE(texts.message.contains(QLatin1String("WebView2")) || texts.message.contains(QLatin1String("Microsoft")));
        EXPECT_TRUE(texts.button.isEmpty());
    }
    EXPECT_EQ(gateTexts(GateCase::updateRequired).button, QStringLiteral("Update"));
}

// A program signed in at the backend peer, whose table "global_config" a second client
// of the same account changes while the gate is up.
TEST_F(UpdateGateTest, ARaisedMinimumBuildShowsTheGateInTheRunningProgram)
{
    test::TempHome home;
    testpeer::BackendPeer peer;
    peer.addTable({QStringLiteral("global_config"),
                   {QStringLiteral("id"), QStringLiteral("json_value"), QStringLiteral("owner_id")},
                   QStringLiteral("id"),
                   QStringLiteral("owner_id")});
    ASSERT_TRUE(peer.start());
    const QString email = QStringLiteral("ops@northwind-studio.example");
    const QString password = QStringLiteral("tern lantern 7");
    const QString owner = peer.createUser(email, password);
    const auto signedIn = [&] {
        backend::BackendClientOptions options;
        options.sessionStore = std::make_shared<backend::MemorySessionStore>();
        options.requestTimeoutMs = 2'000;
        auto client = std::make_unique<backend::BackendClient>(peer.url(), peer.anonKey(), options);
        runAsync(client->auth().signInWithPassword(email, password));
        return client;
    };
    const std::unique_ptr<backend::BackendClient> program = signedIn();
    const std::unique_ptr<backend::BackendClient> admin = signedIn();
    const qint64 running = runningBuildNumber(packageInfo().buildNumber).value_or(0);
    ASSERT_GT(running, 0);
    const auto setMinimum = [&](qint64 minimum) {
        const QJsonObject row{{QStringLiteral("id"), QStringLiteral("update")},
                              {QStringLiteral("owner_id"), owner},
                              {QStringLiteral("json_value"),
                               QJsonObject{{QStringLiteral("windows_link"), QStringLiteral("https://quorin.app/download")},
                                           {QStringLiteral("windows_minimum_build"), minimum}}}};
        runAsync(admin->from(QStringLiteral("global_config")).upsert(QJsonArray{row}));
    };
    setMinimum(running);

    state::ProviderContainer providers(
        std::vector<state::Override>{authBackendClientProvider.overrideWithValue(QPointer(program.get()))});
    auto *gate = new UpdateGate(providers, page);
    const auto waitFor = [&](const std::function<bool()> &done) {
        for (int i = 0; i < 300 && !done(); ++i)
            QTest::qWait(10);
        return done();
    };
    // Up to date: the stream has answered and nothing blocks.
    ASSERT_TRUE(waitFor([&] { return peer.realtimeJoins() > 0; }));
    QTest::qWait(100);
    EXPECT_FALSE(gate->isVisible());

    setMinimum(running + 1);
    ASSERT_TRUE(waitFor([&] { return gate->isVisible(); }));
    EXPECT_EQ(gate->gateCase(), GateCase::updateRequired);
    EXPECT_EQ(gate->titleText(), QStringLiteral("Update Required"));
    EXPECT_EQ(gate->messageText(), QStringLiteral("This version is no longer supported. Please update to continue."));

    // Lowered again, the gate goes as it came.
    setMinimum(running);
    EXPECT_TRUE(waitFor([&] { return !gate->isVisible(); }));
    delete gate;
}

} // namespace
} // namespace quorin::shell
